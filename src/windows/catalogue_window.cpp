#include "catalogue_window.h"

#include "text_label.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QScreen>
#include <QWindowStateChangeEvent>

namespace {

// Menu texts are shown exactly: a '&' would otherwise become an access key.
QString menuText(const QString &caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

CatalogueWindow::CatalogueWindow(WindowId window, const QString &caption, QSize designSizeTwips,
                                 ColourRef background, WindowEvents &events)
    : m_window(window), m_events(events), m_designSize(designSizeTwips / 15),
      m_client(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    // Minimise and close; no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->setAutoFillBackground(true);
    setCentralWidget(m_client);
    setColour(m_client, QPalette::Window, background);
    buildMenuBar();
    resize(m_designSize.width(), m_designSize.height() + menuBar()->sizeHint().height());
    centreOnScreen();
}

CatalogueWindow::~CatalogueWindow() = default;

QRect CatalogueWindow::twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

void CatalogueWindow::buildMenuBar()
{
    QMenuBar *bar = menuBar();
    const auto addLeaf = [this](QWidget *menu, const MenuNode &node) {
        auto *action = new QAction(menuText(node.caption()), menu);
        action->setObjectName(node.key());
        action->setData(node.key());
        connect(action, &QAction::triggered, this,
                [this, key = node.key()] { m_events.itemChosen(m_window, key); });
        menu->addAction(action);
    };
    // Depth first, in menu order; groups become submenus, leaves become actions.
    std::function<void(QWidget *, const MenuNode &)> add = [&](QWidget *parent,
                                                               const MenuNode &node) {
        if (const auto *group = std::get_if<MenuGroup>(&node)) {
            auto *menu = new QMenu(menuText(group->caption), parent);
            menu->setObjectName(group->key);
            menu->menuAction()->setObjectName(group->key);
            if (auto *parentMenu = qobject_cast<QMenu *>(parent))
                parentMenu->addMenu(menu);
            else
                static_cast<QMenuBar *>(parent)->addMenu(menu);
            for (const MenuNode &child : group->children)
                add(menu, child);
        } else {
            addLeaf(parent, node);
        }
    };
    for (const MenuNode &node : catalogueFor(m_window).nodes)
        add(bar, node);
}

TextLabel *CatalogueWindow::addLabel(const QString &name, const QString &text,
                                     ColourRef foreground, ColourRef background, QRect rect)
{
    auto *label = new TextLabel(name, text, m_client);
    placeLabel(label, foreground, background, rect);
    return label;
}

NowPlayingLabelElement *CatalogueWindow::addNowPlayingLabel(const QString &text, QRect rect)
{
    auto *label = new NowPlayingLabelElement(QStringLiteral("Label3"), text, m_client);
    placeLabel(label, colours::Green, colours::ButtonText, rect);
    return label;
}

void CatalogueWindow::placeLabel(TextLabel *label, ColourRef foreground, ColourRef background,
                                 QRect rect)
{
    label->setGeometry(rect);
    setColour(label, QPalette::Window, background);
    setColour(label, QPalette::WindowText, foreground);
    label->lower();  // labels lie below every child window they meet
}

void CatalogueWindow::setColour(QWidget *widget, QPalette::ColorRole role, ColourRef colour)
{
    m_colourings.push_back({widget, role, colour});
    QPalette own = widget->palette();
    own.setColor(role, resolveColour(colour, QApplication::palette()));
    widget->setPalette(own);
}

QLabel *CatalogueWindow::addPicture(const QString &name, const QString &resource, QRect rect)
{
    auto *picture = new QLabel(m_client);
    picture->setObjectName(name);
    picture->setGeometry(rect);
    picture->setFocusPolicy(Qt::NoFocus);
    picture->setScaledContents(true);  // stretched to its rectangle, aspect ratio not kept
    picture->setPixmap(QPixmap(resource));
    picture->lower();
    return picture;
}

Outcome CatalogueWindow::addEngine(EngineFactory &factory, EngineKind kind, const QString &name,
                                   QRect rect, std::unique_ptr<MediaEngine> &slot)
{
    EngineCreation created = factory.create(kind, m_client);
    if (auto *failure = std::get_if<Failure>(&created))
        return *failure;
    slot = std::move(std::get<std::unique_ptr<MediaEngine>>(created));
    QWidget *element = slot->element();
    element->setObjectName(name);
    element->setGeometry(rect);
    element->raise();
    return {};
}

void CatalogueWindow::applyColours()
{
    const QPalette system = QApplication::palette();
    for (const Colouring &c : m_colourings) {
        QPalette own = c.widget->palette();
        own.setColor(c.role, resolveColour(c.colour, system));
        c.widget->setPalette(own);
    }
}

void CatalogueWindow::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

bool CatalogueWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    return QMainWindow::event(event);
}

void CatalogueWindow::changeEvent(QEvent *event)
{
    // The window cannot be maximised, also not by a double click on its title bar.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
    QMainWindow::changeEvent(event);
}
