// Colours of every element under the standard light scheme and under a dark one: system
// colours follow the palette, even in a window made before the change; the explicit red and
// green and the pictures stay; button faces keep their own colour whatever the style.

#include "window_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Table rows carry a plain int, which fits a test column, and it becomes a design here. The
// callers pass 0 to 2, where 0 is the radio window and 2 the album, as the picture rows further
// down rely on. The index isn't checked, so a new row must stay within the designs.
const WindowDesign &windowAt(int index)
{
    return *design::all()[std::size_t(index)];
}

// Ways to run a row. Platform and Fusion both count as the standard scheme though their palettes
// come from different places. Dark and DarkBeforeCreation share one palette and differ in when
// openUnder applies it.
enum class Palette { Platform, Fusion, Dark, DarkBeforeCreation };

// The platform palette is passed in rather than read from the application, because by the time a
// row runs the application palette may already have been replaced.
QPalette paletteFor(Palette which, const QPalette &platform)
{
    switch (which) {
    case Palette::Platform:
        return platform;
    case Palette::Fusion: {
        // The factory hands over ownership of the style, so it is deleted on return; the palette
        // is returned by value and outlives it.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion->standardPalette();
    }
    // Takes both dark values, since they differ in timing and not in colour.
    default:
        return darkScheme();
    }
}

// Reduces the four ways of setting a palette to the two schemes that expectedColour knows, so both
// dark rows are held to the same expected colours.
Scheme schemeOf(Palette which)
{
    return which == Palette::Platform || which == Palette::Fusion ? Scheme::Standard : Scheme::Dark;
}

// The tables loop over this list, so an entry added here adds a row per window, element or style.
// The first member ends up in the row's name and should stay unique.
const std::pair<const char *, Palette> palettes[] = {
    {"standard", Palette::Platform},
    {"fusion standard", Palette::Fusion},
    {"dark", Palette::Dark},
    {"dark before creation", Palette::DarkBeforeCreation},
};

// The picture's pixels where it and its whole neighbourhood are transparent, as stretched.
QList<QPoint> seeThroughPixels(const QString &resource, QSize size)
{
    // ARGB32 gives every pixel an alpha value to read. The smooth stretch blends neighbours, so a
    // pixel near an edge may end up partly transparent, which is why a single clear pixel isn't
    // enough below.
    const QImage stretched = QImage(resource)
                                 .convertToFormat(QImage::Format_ARGB32)
                                 .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QPoint> through;
    // The outermost pixels are left out so that the 3 by 3 neighbourhood stays inside the image:
    // with a width of 10, x runs from 1 to 8. An image that failed to load has height 0 and yields
    // an empty list.
    for (int y = 1; y + 1 < stretched.height(); ++y)
        for (int x = 1; x + 1 < stretched.width(); ++x) {
            // Both inner loops test this flag, so the first neighbour with any alpha ends the
            // search for this pixel.
            bool clear = true;
            for (int dy = -1; dy <= 1 && clear; ++dy)
                for (int dx = -1; dx <= 1 && clear; ++dx)
                    clear = qAlpha(stretched.pixel(x + dx, y + dy)) == 0;
            if (clear)
                through << QPoint(x, y);
        }
    return through;
}

} // namespace

// Qt Test runs each slot once per row of its _data partner. A row names a window or style and a
// palette; openUnder builds the window, the test grabs it as an image, and the pixels are compared
// with expectedColour. The application palette is shared by all rows, so it is saved once at the
// start and put back after each.
class WindowColoursTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, while no row has changed the palette yet.
    void initTestCase() { m_platform = QApplication::palette(); }
    // Runs after each row, failed ones too. A failing QCOMPARE returns from the test at once, so
    // restoring the palette at the end of the test body would be skipped and a dark palette would
    // leak into the next row.
    void cleanup() { QApplication::setPalette(m_platform); }

    void elementColours_data();
    void elementColours();
    void windowBackground_data();
    void windowBackground();
    void buttonFaceWhateverTheStyle_data();
    void buttonFaceWhateverTheStyle();
    void focusRingShowsOnTheFace_data() { buttonFaceWhateverTheStyle_data(); }
    void focusRingShowsOnTheFace();
    void ornamentsShowTheBackgroundThroughTheirTransparency_data();
    void ornamentsShowTheBackgroundThroughTheirTransparency();
    void picturesKeepTheirColoursUnderAnotherScheme_data();
    void picturesKeepTheirColoursUnderAnotherScheme();
    void menuTextIsWhatMenusDrawTheirTextIn_data();
    void menuTextIsWhatMenusDrawTheirTextIn();

private:
    // Opens the window under the row's palette: set before creation or changed afterwards.
    std::unique_ptr<OpenWindow> openUnder(const WindowDesign &d, Palette which);

    // The application palette as it was at the start: the source of the Platform rows and what
    // cleanup restores.
    QPalette m_platform;
};

// The caller owns the returned window. The palette stays set on the application afterwards, and
// cleanup takes it back.
std::unique_ptr<OpenWindow> WindowColoursTest::openUnder(const WindowDesign &d, Palette which)
{
    const QPalette wanted = paletteFor(which, m_platform);
    // Here the window is built with the dark palette already in force. In the other rows it is
    // built first and has to follow the change that comes after.
    if (which == Palette::DarkBeforeCreation)
        QApplication::setPalette(wanted);
    auto open = std::make_unique<OpenWindow>(d);
    // For DarkBeforeCreation this sets the same palette a second time and changes no colour.
    QApplication::setPalette(wanted);
    open->window->resize(open->window->size() + QSize(20, 20)); // some bare ground everywhere
    return open;
}

void WindowColoursTest::elementColours_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("element");
    QTest::addColumn<Palette>("palette");
    for (int w = 0; w < 3; ++w)
        for (std::size_t e = 0; e < windowAt(w).elements.size(); ++e) {
            const ElementDesign &element = windowAt(w).elements[e];
            // An element without a background of its own has no colour to compare here, and
            // buttons have tests of their own because their face must hold under each style.
            if (!element.background || element.kind == Kind::Button)
                continue;
            for (const auto &[name, which] : palettes)
                QTest::addRow("%s/%s/%s", qPrintable(windowAt(w).name), qPrintable(element.name),
                              name)
                    << w << int(e) << which;
        }
}

// The background fills what is not covered; the text shows in its own colour.
void WindowColoursTest::elementColours()
{
    QFETCH(int, window);
    QFETCH(int, element);
    QFETCH(Palette, palette);
    const WindowDesign &d = windowAt(window);
    const ElementDesign &e = d.elements[std::size_t(element)];
    auto open = openUnder(d, palette);
    const QImage drawn = open->grabClient();

    // Just the part that no other element covers is looked at, since an overlapping neighbour
    // would bring in its own colour. Text takes up fewer pixels than the ground, so the dominant
    // colour is the ground.
    const QColor ground = expectedColour(e.background, schemeOf(palette));
    QCOMPARE(dominantColour(drawn, uncoveredPart(d, e)), ground);
    if (e.kind == Kind::Label) {
        const QColor ink = expectedColour(e.foreground, schemeOf(palette));
        // Smoothed glyphs mix ink with ground and may never reach the pure ink colour, so the
        // closest pixel has to come within 40 of it instead of matching exactly.
        const int nearest = nearestDistance(drawn, e.rect, ink);
        QVERIFY2(
            nearest <= 40,
            qPrintable(QString("nearest pixel to %1 is %2 away").arg(ink.name()).arg(nearest)));
    }
}

// Three windows under four palettes make twelve rows.
void WindowColoursTest::windowBackground_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<Palette>("palette");
    for (int w = 0; w < 3; ++w)
        for (const auto &[name, which] : palettes)
            QTest::addRow("%s/%s", qPrintable(windowAt(w).name), name) << w << which;
}

// Looks at the ground in two places: anywhere in the enlarged window, then within the design area
// alone.
void WindowColoursTest::windowBackground()
{
    QFETCH(int, window);
    QFETCH(Palette, palette);
    const WindowDesign &d = windowAt(window);
    auto open = openUnder(d, palette);
    const QImage drawn = open->grabClient();
    const QColor ground = expectedColour(d.background, schemeOf(palette));
    QCOMPARE(QColor(drawn.pixel(bareGround(d, drawn.size()))), ground);
    if (window != 1) { // the video engine covers the design area
        const QPoint inside = bareGround(d, d.clientSize);
        // A negative x means that no bare point was found, and reading the pixel there would be
        // meaningless.
        QVERIFY(inside.x() >= 0);
        QCOMPARE(QColor(drawn.pixel(inside)), ground);
    }
}

// The keys are the styles installed on the machine, so the number of rows varies: four palettes
// for each style.
void WindowColoursTest::buttonFaceWhateverTheStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<Palette>("palette");
    for (const QString &style : QStyleFactory::keys())
        for (const auto &[name, which] : palettes)
            QTest::addRow("%s/%s", qPrintable(style), name) << style << which;
}

// The face is the button's own colour (menu text) and the caption the button-text colour,
// which under the standard scheme is the same black.
void WindowColoursTest::buttonFaceWhateverTheStyle()
{
    QFETCH(QString, style);
    QFETCH(Palette, palette);
    // Declared before the window so that it is destroyed after it. QWidget::setStyle takes no
    // ownership, and a failed check returns while a button still uses this style.
    std::unique_ptr<QStyle> chosen(QStyleFactory::create(style));
    auto open = openUnder(design::album(), palette);
    for (const char *name : {"Command1", "Command2"}) {
        auto *button = qobject_cast<QPushButton *>(open->element(name));
        QVERIFY(button);
        button->setStyle(chosen.get());
        const QImage drawn = grabLogical(button);
        // Leaves out a border of 2 pixels on each side, where a style draws its frame: a button 60
        // wide is judged on the 56 in the middle.
        const QRect face = drawn.rect().adjusted(2, 2, -2, -2);
        QCOMPARE(dominantColour(drawn, face), expectedColour(design::MenuText, schemeOf(palette)));
        const QColor caption = expectedColour(design::ButtonText, schemeOf(palette));
        QVERIFY(nearestDistance(drawn, face, caption) <= 40);
        // Returns the button to the application's style before the chosen one is deleted.
        button->setStyle(nullptr);
    }
}

// The keyboard focus on either button is drawn in a colour that stands out from its face.
void WindowColoursTest::focusRingShowsOnTheFace()
{
    QFETCH(QString, style);
    QFETCH(Palette, palette);
    std::unique_ptr<QStyle> chosen(QStyleFactory::create(style));
    auto open = openUnder(design::album(), palette);
    // A widget gains the focus only in a window that is shown and active, so both steps come
    // before setFocus.
    open->window->show();
    QApplication::setActiveWindow(open->window.get()); // no window manager to activate it
    const QColor face = expectedColour(design::MenuText, schemeOf(palette));
    for (const char *name : {"Command1", "Command2"}) {
        auto *button = qobject_cast<QPushButton *>(open->element(name));
        QVERIFY(button);
        button->setStyle(chosen.get());
        // The picture without focus must be taken first; it is the baseline that tells the ring
        // from the rest of the button.
        button->clearFocus();
        const QImage plain = grabLogical(button);
        // Many styles draw the ring only when the focus came from the keyboard, so the reason
        // given here matters.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QImage focused = grabLogical(button);
        // Counts pixels that changed with the focus and also lie more than 200 from the face
        // colour. A change too faint to see against the face therefore doesn't count.
        int standingOut = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (focused.pixel(x, y) != plain.pixel(x, y) &&
                    colourDistance(QColor(focused.pixel(x, y)), face) > 200)
                    ++standingOut;
        QVERIFY2(standingOut >= 10, name);
        button->setStyle(nullptr);
    }
}

void WindowColoursTest::ornamentsShowTheBackgroundThroughTheirTransparency_data()
{
    QTest::addColumn<QString>("corner");
    QTest::addColumn<Palette>("palette");
    // Four corner pictures under two palettes make eight rows.
    for (const char *corner : {"Image3", "Image4", "Image2", "Image1"})
        for (Palette which : {Palette::Platform, Palette::Dark})
            QTest::addRow("%s/%s", corner, which == Palette::Dark ? "dark" : "standard")
                << corner << which;
}

// Takes the transparent pixels of the corner picture, moves them to where the element sits in the
// client area, and expects the window's background at each one that no other element covers.
void WindowColoursTest::ornamentsShowTheBackgroundThroughTheirTransparency()
{
    QFETCH(QString, corner);
    QFETCH(Palette, palette);
    const WindowDesign &d = design::radio();
    auto open = openUnder(d, palette);
    const ElementDesign *ornament = nullptr;
    for (const ElementDesign &e : d.elements)
        if (e.name == corner)
            ornament = &e;
    QVERIFY(ornament);
    const QRegion visible = uncoveredPart(d, *ornament);
    const QImage drawn = open->grabClient();
    const QColor ground = expectedColour(d.background, schemeOf(palette));
    int seen = 0;
    for (const QPoint &p : seeThroughPixels(ornament->resource, ornament->rect.size())) {
        // The points are relative to the picture, while the grabbed image starts at the client
        // area's corner.
        const QPoint at = ornament->rect.topLeft() + p;
        if (!visible.contains(at))
            continue;
        QCOMPARE(QColor(drawn.pixel(at)), ground);
        ++seen;
    }
    // Without a minimum the test would pass with nothing compared, for instance if the picture
    // failed to load and gave no points.
    QVERIFY2(seen > 200, qPrintable(QString::number(seen))); // most of the ground is clear
}

// The numbers are positions in design::all() and must stay in step with its order.
void WindowColoursTest::picturesKeepTheirColoursUnderAnotherScheme_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("picture");
    QTest::newRow("radio/rose") << 0 << "Image6";
    QTest::newRow("album/apple") << 2 << "Picture1";
}

// The rose's black ground and every opaque pixel of the apple stay as they are.
void WindowColoursTest::picturesKeepTheirColoursUnderAnotherScheme()
{
    QFETCH(int, window);
    QFETCH(QString, picture);
    const WindowDesign &d = windowAt(window);
    auto standard = openUnder(d, Palette::Platform);
    const QRect area = standard->element(picture)->geometry();
    // Grabbed before the dark window is opened, because openUnder changes the palette of the whole
    // application and so recolours this window too.
    const QImage before = standard->grabClient().copy(area);
    auto dark = openUnder(d, Palette::Dark);
    const QImage after = dark->grabClient().copy(area);
    // The apple's pixels whose whole neighbourhood is opaque, at its logical size.
    QImage apple;
    // Stays null for the rose, and then every pixel is compared. On a dense screen the icon may
    // return more than 32 pixels a side; the fast scaling picks existing pixels, so alpha values
    // aren't blended.
    if (picture == "Picture1")
        apple = QIcon(":/pictures/apple.ico")
                    .pixmap(32, 32)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32)
                    .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A neighbour outside the image counts as not opaque, so the apple's outermost row and column
    // on each side never qualify.
    const auto opaqueAround = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!apple.rect().contains(x + dx, y + dy) ||
                    qAlpha(apple.pixel(x + dx, y + dy)) != 255)
                    return false;
        return true;
    };
    // Here a neighbour outside the image counts as clear. The point (40, 5) lies wholly beyond the
    // 32 by 32 apple and is clear; (32, 5) is clear only if the apple's pixels at x = 31 beside it
    // are transparent.
    const auto clearAround = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (apple.rect().contains(x + dx, y + dy) &&
                    qAlpha(apple.pixel(x + dx, y + dy)) != 0)
                    return false;
        return true;
    };
    int compared = 0, changed = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            // Pixels fall into three groups: opaque ones must stay equal, clear ones must change
            // with the box's ground, and those on the apple's edge are left alone because they
            // blend both.
            if (apple.isNull() || opaqueAround(x, y)) {
                ++compared;
                QCOMPARE(QColor(after.pixel(x, y)), QColor(before.pixel(x, y)));
            } else if (clearAround(x, y)) {
                QVERIFY(after.pixel(x, y) != before.pixel(x, y)); // the box's own ground
                ++changed;
            }
        }
    // Guards against a pass in which hardly any pixel was compared.
    QVERIFY(compared > 300);
    if (!apple.isNull())
        QVERIFY2(changed > 300, "the apple's transparent ground does not show the box");
}

void WindowColoursTest::menuTextIsWhatMenusDrawTheirTextIn_data()
{
    QTest::addColumn<QString>("style");
    for (const QString &style : QStyleFactory::keys())
        QTest::newRow(qPrintable(style)) << style;
}

// Under a scheme whose window-text, text and button-text colours all differ, the menu-text
// colour is the one a real menu of the style shows its items in.
void WindowColoursTest::menuTextIsWhatMenusDrawTheirTextIn()
{
    QFETCH(QString, style);
    // Kept by name, because setStyle deletes the style object that was in use.
    const QString before = QApplication::style()->name();
    QApplication::setStyle(style);
    QApplication::setPalette(darkScheme());
    const QColor drawn = menuTextDrawn(darkScheme());
    const QColor resolved = resolveColour(colours::MenuText);
    // The style is put back before the comparison, since a failing QCOMPARE returns at once and
    // cleanup restores just the palette. Both colours must be read before this point, while the
    // row's style is in force.
    QApplication::setStyle(before);
    QCOMPARE(resolved, drawn);
}

// Supplies main with a QApplication. The moc include has to follow because the class with Q_OBJECT
// is declared in a .cpp.
QTEST_MAIN(WindowColoursTest)
#include "tst_window_colours.moc"
