#include "decorative_picture.h"

#include <QAccessibleWidget>
#include <QImageReader>
#include <QPixmap>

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

void DecorativePicture::showStretched(const QString &resource)
{
    m_resource = resource;
    setScaledContents(true); // a picture at another size than its rectangle is stretched to it
    readAtShownSize();
}

void DecorativePicture::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_resource.isEmpty())
        readAtShownSize();
}

void DecorativePicture::paintEvent(QPaintEvent *event)
{
    // Moved to a screen of another scale: read again for its pixels.
    if (!m_resource.isEmpty() && pixmap().devicePixelRatio() != devicePixelRatioF())
        readAtShownSize();
    QLabel::paintEvent(event);
}

void DecorativePicture::readAtShownSize()
{
    const qreal ratio = devicePixelRatioF();
    const QSize shown = (QSizeF(size()) * ratio).toSize();
    if (!pixmap().isNull() && pixmap().size() == shown && pixmap().devicePixelRatio() == ratio)
        return; // read at this size already
    QImageReader reader(m_resource);
    // JPEG decodes straight to a smaller size; other formats are read whole, then scaled.
    if (shown.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(shown);
    QImage image = reader.read();
    if (shown.isValid() && !image.isNull() && image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap picture = QPixmap::fromImage(std::move(image));
    picture.setDevicePixelRatio(ratio);
    setPixmap(picture);
}
