#include "decorative_picture.h"

#include <QAccessibleWidget>

namespace {

// An image without a name and not showing to assistive technology (as aria-hidden is).
class DecorativeAccessible final : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget *picture)
        : QAccessibleWidget(picture, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *decorativeAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("DecorativePicture") && object->isWidgetType())
        return new DecorativeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

DecorativePicture::DecorativePicture(const QString &name, QWidget *parent) : QLabel(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(decorativeAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
}
