#include "catalogue_window.h"

#include "decorative_picture.h"
#include "menu_bar_style.h"
#include "text_label.h"
#include "title_bar.h"
#include "window_bound_menu_style.h"
#include "x11_frame.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace {

// Menu texts are shown exactly: a '&' would otherwise become an access key.
QString menuText(const QString &caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Labels, buttons and menus: a CJK face that holds every caption, about 9 points.
QFont interfaceFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

constexpr Qt::WindowStates EnlargedStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// How long a window's first showing may wait for the window manager to tell its frame.
constexpr int FrameAnswerMs = 40;

} // namespace

CatalogueWindow::CatalogueWindow(WindowId window, const QString &caption, QSize designSizeTwips,
                                 ColourRef background, WindowEvents &events)
    : m_window(window), m_events(events), m_designSize(designSizeTwips / 15),
      m_client(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    // Minimise and close; no maximise button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (TitleBar::wanted()) {
        // The window draws its own title bar above the menu bar. (With any title hint, Qt
        // would drop the frameless one.)
        flags = Qt::Window | Qt::FramelessWindowHint;
        m_titleBar = new TitleBar(this);
        setContentsMargins(0, m_titleBar->height(), 0, 0);
    }
    setWindowFlags(flags);
    setFont(interfaceFont());
    m_client->setObjectName(QStringLiteral("clientArea"));
    // Uncovered space, also where the window is made larger, shows the background colour.
    m_client->setAutoFillBackground(true);
    setCentralWidget(m_client);
    setColour(m_client, QPalette::Window, background);
    buildMenuBar();
    fitToDesignSize();
    centreOnScreen(QMargins());
    qApp->installEventFilter(this);
}

CatalogueWindow::~CatalogueWindow() = default;

QRect CatalogueWindow::twips(int left, int top, int width, int height)
{
    const auto pixels = [](int twips) { return (twips + 7) / 15; };
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

void CatalogueWindow::buildMenuBar()
{
    QMenuBar *bar = menuBar();
    bar->setStyle(new MenuBarStyle(bar));
    auto *bounds = WindowBoundMenuStyle::wanted() ? new WindowBoundMenuStyle(bar) : nullptr;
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
            if (bounds)
                bounds->bound(menu);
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

TextLabel *CatalogueWindow::addLabel(const QString &name, const QString &text, ColourRef foreground,
                                     ColourRef background, QRect rect)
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
    m_labels.push_back(label);
    stackElements();
}

void CatalogueWindow::stackElements()
{
    // Child windows (engines, buttons, the picture box) lie above the labels, the labels above
    // the pictures: the now-playing line keeps the strip it shares with a corner ornament.
    for (QWidget *label : m_labels)
        label->lower();
    for (QWidget *picture : m_pictures)
        picture->lower();
}

void CatalogueWindow::setColour(QWidget *widget, QPalette::ColorRole role, ColourRef colour)
{
    m_colourings.push_back({widget, role, colour});
    paint(widget);
}

void CatalogueWindow::paint(QWidget *widget)
{
    // Built afresh from the application's palette, so the roles not given here follow the
    // scheme as well, whatever order the widgets hear of a change in.
    QPalette own = QApplication::palette(widget);
    for (const Colouring &c : m_colourings)
        if (c.widget == widget)
            own.setColor(c.role, resolveColour(c.colour));
    widget->setPalette(own);
}

QLabel *CatalogueWindow::addPicture(const QString &name, const QString &resource, QRect rect)
{
    auto *picture = new DecorativePicture(name, m_client);
    picture->setGeometry(rect);
    picture->showStretched(resource); // aspect ratio not kept
    m_pictures.push_back(picture);
    stackElements();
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

void CatalogueWindow::setTabChain(std::initializer_list<QWidget *> chain)
{
    // QWidget::setTabOrder passes over a widget that takes no focus at the time, and an engine
    // may only take it once it has controls: both are made focusable just for the call.
    QWidget *previous = nullptr;
    for (QWidget *next : chain) {
        if (previous) {
            const Qt::FocusPolicy previousPolicy = previous->focusPolicy();
            const Qt::FocusPolicy nextPolicy = next->focusPolicy();
            previous->setFocusPolicy(Qt::TabFocus);
            next->setFocusPolicy(Qt::TabFocus);
            setTabOrder(previous, next);
            previous->setFocusPolicy(previousPolicy);
            next->setFocusPolicy(nextPolicy);
        }
        previous = next;
    }
}

void CatalogueWindow::applyColours()
{
    std::vector<QWidget *> painted;
    for (const Colouring &c : m_colourings)
        if (std::find(painted.begin(), painted.end(), c.widget) == painted.end()) {
            painted.push_back(c.widget);
            paint(c.widget);
        }
}

void CatalogueWindow::fitToDesignSize()
{
    // The menu bar's height is known once the style has polished it; the client area below
    // it gets exactly the design size.
    ensurePolished();
    menuBar()->ensurePolished();
    resize(m_designSize.width(),
           contentsMargins().top() + menuBar()->sizeHint().height() + m_designSize.height());
    layout()->activate();
    resize(size() + m_designSize - m_client->size());
}

void CatalogueWindow::centreOnScreen(const QMargins &frameMargins)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry().marginsAdded(frameMargins);
    frame.moveCenter(screen->availableGeometry().center());
    if (frameMargins.isNull())
        move(frame.topLeft());
    else // the client area inside that frame
        setGeometry(frame.marginsRemoved(frameMargins));
}

void CatalogueWindow::showEvent(QShowEvent *event)
{
    // Before the window is first mapped, the frame the window manager will add is asked for,
    // so that the frame, not only the client area, is centred. Some managers (openbox) offer
    // to maximise any window whose border resizes, whatever its hints say; none offers it for
    // a window of fixed size.
    if (!event->spontaneous() && !std::exchange(m_placed, true) && x11frame::managerFrames()) {
        setFixedSize(size());
        const QMargins frame = x11frame::expectedFrame(this, FrameAnswerMs);
        if (!frame.isNull())
            centreOnScreen(frame);
    }
    QMainWindow::showEvent(event);
}

bool CatalogueWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Paint && m_undoAfterPaint) {
        m_undoAfterPaint = false;
        removeEventFilter(this);
        // Queued: it runs once the painted frame has gone to the compositor.
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~EnlargedStates); },
            Qt::QueuedConnection);
    }
    // A new colour scheme reaches the application, not every widget with a palette of its own.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    return QMainWindow::eventFilter(watched, event);
}

void CatalogueWindow::resizeEvent(QResizeEvent *event)
{
    if (m_titleBar)
        m_titleBar->setGeometry(0, 0, width(), m_titleBar->height());
    QMainWindow::resizeEvent(event);
}

void CatalogueWindow::changeEvent(QEvent *event)
{
    // The window has no maximise button; a maximise asked for anyway (a double click on the
    // title bar, a window manager's command) is undone.
    if (event->type() == QEvent::WindowStateChange && (windowState() & EnlargedStates))
        undoEnlargement();
    QMainWindow::changeEvent(event);
}

void CatalogueWindow::undoEnlargement()
{
    if (!m_titleBar) {
        setWindowState(windowState() & ~EnlargedStates);
        return;
    }
    // A Wayland compositor (weston) holds the window to the enlarged state's size until a
    // frame of that size is committed, and takes an undo that comes before it for a request
    // that changes nothing: it is sent once the window has painted the enlarged frame.
    if (!std::exchange(m_undoAfterPaint, true))
        installEventFilter(this);
}
