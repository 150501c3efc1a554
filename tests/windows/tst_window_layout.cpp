// Every element of the three windows where the design puts it: rectangle, visibility, kind,
// stacking, tab order; labels opaque, borderless, left-aligned, never focused, in the CJK face.

#include "catalogue.h"
#include "engine_factory.h"
#include "form1.h"
#include "mpv_engine_factory.h"
#include "text_label.h"
#include "window_factory.h"
#include "window_fixture.h"

#include <QFontInfo>
#include <QPushButton>
#include <QtTest>

namespace {

// The index comes from a table row and must be a valid position in design::all(); it isn't checked
// here.
const WindowDesign &windowAt(int index)
{
    return *design::all()[std::size_t(index)];
}

// One row per element of every window.
void addElementRows(const std::function<bool(const ElementDesign &)> &wanted)
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("element");
    // The element number stored in a row is its position in the full list, not among the wanted
    // ones, so tests can use it directly on d.elements. If the filter rejects elements 0 and 1,
    // the first row holds 2.
    const auto windows = design::all();
    for (std::size_t w = 0; w < windows.size(); ++w)
        for (std::size_t e = 0; e < windows[w]->elements.size(); ++e)
            if (wanted(windows[w]->elements[e]))
                QTest::addRow("%s/%s", qPrintable(windows[w]->name),
                              qPrintable(windows[w]->elements[e].name))
                    << int(w) << int(e);
}

// A missing engine gives null, which never equals the widget under test, so callers can compare
// without checking the engine first.
QWidget *engineElement(MediaEngine *engine)
{
    return engine ? engine->element() : nullptr;
}

} // namespace

// Most tests build an OpenWindow from the row's design, look widgets up by name and compare them
// with the table; some also show the window or grab its pixels. Rows come from addElementRows for
// tests on single elements and from a window index for tests on the whole. The last test instead
// builds its window through createWindow with the program's own engine factory.
class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void elementsTakeTheirRectangles_data();
    void elementsTakeTheirRectangles();
    void nothingElseLiesInTheClientArea_data();
    void nothingElseLiesInTheClientArea();
    void labelsAreOpaqueBorderlessAndNeverFocused_data();
    void labelsAreOpaqueBorderlessAndNeverFocused();
    void picturesShowTheirPictures_data();
    void picturesShowTheirPictures();
    void overlapsAreTheDesignedOnes_data();
    void overlapsAreTheDesignedOnes();
    void upperElementIsDrawnInTheSharedPart_data();
    void upperElementIsDrawnInTheSharedPart();
    void tabOrderIsTheDesignedOne_data();
    void tabOrderIsTheDesignedOne();
    void tabVisitsOnlyWhatTakesTheFocus_data();
    void tabVisitsOnlyWhatTakesTheFocus();
    void everyNowPlayingTextFitsItsLabel_data();
    void everyNowPlayingTextFitsItsLabel();
    void tooLongTextIsCondensedThenCut_data();
    void tooLongTextIsCondensedThenCut();
    void programEnginesTakeTheirRectangles_data();
    void programEnginesTakeTheirRectangles();
};

void WindowLayoutTest::elementsTakeTheirRectangles_data()
{
    addElementRows([](const ElementDesign &) { return true; });
}

void WindowLayoutTest::elementsTakeTheirRectangles()
{
    QFETCH(int, window);
    QFETCH(int, element);
    const WindowDesign &d = windowAt(window);
    const ElementDesign &e = d.elements[std::size_t(element)];
    OpenWindow open(d);
    QWidget *shown = open.element(e.name);
    QVERIFY2(shown, "no element of this name in the client area");
    QCOMPARE(shown->geometry(), e.rect);
    // isVisibleTo tells whether the element would be visible if the window were, so the window
    // need not be shown for this.
    QCOMPARE(shown->isVisibleTo(open.window.get()), e.visible);

    const TuningTarget target = open->tuningTarget();
    switch (e.kind) {
    case Kind::Engine:
        QVERIFY(shown == engineElement(target.videoEngine) ||
                shown == engineElement(target.audioEngine));
        // Works in both directions: the element of this name must be the video engine, and an
        // engine element of another name must not be.
        QCOMPARE(shown == engineElement(target.videoEngine), e.name == "WindowsMediaPlayer1");
        break;
    case Kind::Label:
        // The checked cast comes first, which makes the static_cast on the next line valid.
        QVERIFY(qobject_cast<QLabel *>(shown));
        QCOMPARE(static_cast<QLabel *>(shown)->text(), e.text);
        // Label3 must be the label that tuning writes to, and no other label may be. The
        // dynamic_cast gets from the target's label type to the widget and gives null if it is no
        // widget.
        QCOMPARE(shown == dynamic_cast<QWidget *>(target.label), e.name == "Label3");
        break;
    case Kind::Button:
        QVERIFY(qobject_cast<QPushButton *>(shown));
        QCOMPARE(static_cast<QPushButton *>(shown)->text(), e.text);
        QVERIFY(static_cast<QPushButton *>(shown)->icon().isNull());
        break;
    case Kind::Picture:
    case Kind::PictureBox:
        QVERIFY(qobject_cast<QLabel *>(shown));
        QCOMPARE(shown->focusPolicy(), Qt::NoFocus);
        break;
    }
}

void WindowLayoutTest::nothingElseLiesInTheClientArea_data()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < 3; ++w)
        QTest::newRow(qPrintable(windowAt(w).name)) << w;
}

// Compares the names of the widgets directly inside the client area with those of the design, so
// both an extra widget and a missing one fail.
void WindowLayoutTest::nothingElseLiesInTheClientArea()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    QStringList expected;
    for (const ElementDesign &e : d.elements)
        expected << e.name;
    QStringList found;
    // children() also holds objects that are not widgets, such as a layout, and these are skipped.
    for (QObject *child : open->clientArea()->children())
        if (child->isWidgetType())
            found << child->objectName();
    // Order isn't the point here, so both lists are sorted. They stay lists and not sets, so a
    // name that appears twice still fails.
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void WindowLayoutTest::labelsAreOpaqueBorderlessAndNeverFocused_data()
{
    addElementRows([](const ElementDesign &e) { return e.kind == Kind::Label; });
}

void WindowLayoutTest::labelsAreOpaqueBorderlessAndNeverFocused()
{
    QFETCH(int, window);
    QFETCH(int, element);
    const WindowDesign &d = windowAt(window);
    const ElementDesign &e = d.elements[std::size_t(element)];
    OpenWindow open(d);
    auto *label = qobject_cast<QLabel *>(open.element(e.name));
    QVERIFY(label);
    // This flag makes the label paint its own background; without it whatever lies behind would
    // show through.
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->frameShape(), QFrame::NoFrame);
    // The mask drops the vertical part of the alignment, which is not tested.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);

    // QFontInfo reports the font that was really found and QFont the one asked for, so a
    // substituted face is noticed.
    const QFontInfo face(label->font());
    QCOMPARE(face.family(), QStringLiteral("WenQuanYi Micro Hei"));
    // The size found may differ slightly from the one requested after rounding to pixels, so half
    // a point either side of 9 is accepted.
    QVERIFY2(face.pointSizeF() >= 8.5 && face.pointSizeF() <= 9.5,
             qPrintable(QString::number(face.pointSizeF())));

    // A click on the label neither focuses it nor takes the focus from where it is.
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!label->hasFocus());
}

void WindowLayoutTest::picturesShowTheirPictures_data()
{
    addElementRows([](const ElementDesign &e) {
        return e.kind == Kind::Picture || e.kind == Kind::PictureBox;
    });
}

// A Picture is stretched to its rectangle and compared with its resource pixel by pixel; a
// PictureBox must hold its image unscaled at the top left.
void WindowLayoutTest::picturesShowTheirPictures()
{
    QFETCH(int, window);
    QFETCH(int, element);
    const WindowDesign &d = windowAt(window);
    const ElementDesign &e = d.elements[std::size_t(element)];
    OpenWindow open(d);
    auto *picture = qobject_cast<QLabel *>(open.element(e.name));
    QVERIFY(picture);
    QCOMPARE(picture->frameShape(), QFrame::NoFrame);
    const QPixmap shown = picture->pixmap();
    QVERIFY2(!shown.isNull(), qPrintable(e.resource + " did not load"));
    if (e.kind == Kind::Picture) {
        // Stretched to its rectangle, and held at the size it is shown, whatever the image's.
        QVERIFY(picture->hasScaledContents());
        // The size in logical units, so a pixmap of 64 pixels at a device ratio of 2 counts as 32.
        QCOMPARE(shown.deviceIndependentSize().toSize(), e.rect.size());
        // The same picture: on average within a few levels of the image stretched by Qt.
        const QImage held = shown.toImage().convertToFormat(QImage::Format_RGB32);
        // The resource is stretched to the pixel size of the held image, not to the logical size,
        // so that the two can be compared one to one.
        const QImage stretched =
            QImage(e.resource)
                .scaled(held.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(stretched.size(), held.size());
        // Sums the differences of three channels over the whole picture, hence the wide type.
        qint64 difference = 0;
        for (int y = 0; y < held.height(); ++y)
            for (int x = 0; x < held.width(); ++x) {
                const QRgb a = held.pixel(x, y), b = stretched.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                              qAbs(qBlue(a) - qBlue(b));
            }
        // The mean difference per channel. For 100 pixels that are each off by 3, 6 and 3, the sum
        // is 1200 and the mean 1200 / 300 = 4, which is under 8. A mean lets single pixels differ
        // more where two ways of scaling disagree.
        const double perChannel = double(difference) / (3.0 * held.width() * held.height());
        QVERIFY2(perChannel < 8, qPrintable(QString::number(perChannel)));
    } else {
        // The apple at its own size at the box's top-left corner, whole inside the box.
        QVERIFY(!picture->hasScaledContents());
        QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(picture->alignment(), Qt::AlignLeft | Qt::AlignTop);
        // The box must be large enough for the 32 by 32 picture, or part of it would be cut off.
        QVERIFY(QRect(QPoint(0, 0), e.rect.size()).contains(QRect(0, 0, 32, 32)));
    }
}

void WindowLayoutTest::overlapsAreTheDesignedOnes_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("overlaps"); // "upper/lower", as the design describes them
    QTest::newRow("radio") << 0
                           << QStringList{"WindowsMediaPlayer1/RealAudio1",
                                          "WindowsMediaPlayer1/Image3",
                                          "WindowsMediaPlayer1/Image4",
                                          "WindowsMediaPlayer1/Image2",
                                          "WindowsMediaPlayer1/Image1",
                                          "RealAudio1/Image3",
                                          "RealAudio1/Image4",
                                          "RealAudio1/Image2",
                                          "RealAudio1/Image1",
                                          "Label3/Image4"};
    QTest::newRow("video") << 1 << QStringList{};
    QTest::newRow("album") << 2 << QStringList{"Command2/Label4"};
}

// The table's rectangles meet exactly where the design says; a one-pixel strip is a meeting.
void WindowLayoutTest::overlapsAreTheDesignedOnes()
{
    QFETCH(int, window);
    QFETCH(QStringList, overlaps);
    const WindowDesign &d = windowAt(window);
    QStringList found;
    // The inner loop starts after the outer one, so each pair is met once and no element is
    // compared with itself.
    for (std::size_t a = 0; a < d.elements.size(); ++a)
        for (std::size_t b = a + 1; b < d.elements.size(); ++b)
            if (d.elements[a].rect.intersects(d.elements[b].rect))
                found << d.elements[a].name + '/' + d.elements[b].name;
    // Puts both names of a pair in alphabetical order and then sorts the list, so
    // "RealAudio1/Image3" and "Image3/RealAudio1" become equal. Which one is on top is therefore
    // not judged here but in upperElementIsDrawnInTheSharedPart.
    const auto sorted = [](QStringList list) {
        for (QString &pair : list) {
            QStringList parts = pair.split('/');
            parts.sort();
            pair = parts.join('/');
        }
        list.sort();
        return list;
    };
    QCOMPARE(sorted(found), sorted(overlaps));
    if (window == 0) {
        // An unknown name gives an empty rectangle, whose intersection has width 0, so the check
        // below fails instead of passing by accident.
        const auto rect = [&](const char *name) {
            for (const ElementDesign &e : d.elements)
                if (e.name == QLatin1String(name))
                    return e.rect;
            return QRect();
        };
        QCOMPARE((rect("Label3") & rect("Image4")).width(), 1);
    }
}

// Two engines over four corners, plus one pair in the radio window and one in the album, make ten
// rows.
void WindowLayoutTest::upperElementIsDrawnInTheSharedPart_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    for (const char *engine : {"WindowsMediaPlayer1", "RealAudio1"})
        for (const char *corner : {"Image3", "Image4", "Image2", "Image1"})
            QTest::addRow("radio/%s over %s", engine, corner) << 0 << engine << corner;
    QTest::newRow("radio/Label3 over Image4") << 0 << "Label3"
                                              << "Image4";
    QTest::newRow("album/Command2 over Label4") << 2 << "Command2"
                                                << "Label4";
}

// The upper element lies above the lower one, and what is drawn where they meet is its own
// picture, whichever engine is the one shown.
void WindowLayoutTest::upperElementIsDrawnInTheSharedPart()
{
    QFETCH(int, window);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    OpenWindow open(windowAt(window));
    QWidget *top = open.element(upper);
    QWidget *bottom = open.element(lower);
    QVERIFY(top && bottom);
    // Qt keeps sibling widgets in stacking order, so a later position in this list means nearer to
    // the viewer.
    const QObjectList &stack = open->clientArea()->children();
    QVERIFY2(stack.indexOf(top) > stack.indexOf(bottom), "stacked below");

    // As tune leaves it: only the upper engine of the radio window shown.
    if (window == 0 && upper.startsWith("W")) {
        // Both engines cover the corners, and the test needs to see the one named in the row. Rows
        // led by RealAudio1 use the window as it was created.
        open.element("RealAudio1")->hide();
        top->show();
    }
    const QImage drawn = open.grabClient();
    // Grabs the upper widget by itself, which gives its picture without its neighbours, to hold
    // against the whole client area.
    const QImage own = grabLogical(top);
    const QRect shared = top->geometry() & bottom->geometry();
    // An empty shared part would leave the loops below with nothing to compare.
    QVERIFY(!shared.isEmpty());
    // bottom() and right() are the last pixels inside, hence <=. Subtracting the widget's position
    // turns client coordinates into its own: with the widget at (100, 50), client pixel (105, 52)
    // is its pixel (5, 2).
    for (int y = shared.top(); y <= shared.bottom(); ++y)
        for (int x = shared.left(); x <= shared.right(); ++x)
            QCOMPARE(QColor(drawn.pixel(x, y)), QColor(own.pixel(QPoint(x, y) - top->pos())));
}

void WindowLayoutTest::tabOrderIsTheDesignedOne_data()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < 3; ++w)
        QTest::newRow(qPrintable(windowAt(w).name)) << w;
}

void WindowLayoutTest::tabOrderIsTheDesignedOne()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    QStringList chain;
    // The chain is a ring without a start of its own, so the walk begins at the first designed
    // name and its order can then be compared directly.
    QWidget *start = open.element(d.tabOrder.first());
    QVERIFY(start);
    QWidget *w = start;
    do {
        // The ring holds every widget in the window, including those of the menu bar or inside an
        // element. Asking for the parent as well keeps out a nested widget that happens to share a
        // designed name.
        if (d.tabOrder.contains(w->objectName()) && w->parentWidget() == open->clientArea())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(chain, d.tabOrder);
}

void WindowLayoutTest::tabVisitsOnlyWhatTakesTheFocus_data()
{
    tabOrderIsTheDesignedOne_data();
}

// Tab goes round what can take the focus, skipping labels, pictures and a hidden engine.
void WindowLayoutTest::tabVisitsOnlyWhatTakesTheFocus()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    open->show();
    open->activateWindow();
    // Keyboard focus needs an active window, so the first setFocus waits for this.
    QVERIFY(QTest::qWaitForWindowActive(open.window.get()));
    open.element(d.focusable.first())->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Two full rounds show that Tab also wraps from the last element to the first. With three
    // names, six are recorded: the three in order, then the same again. The name is noted before
    // the key is pressed, so the list begins with the element focused above.
    for (qsizetype i = 0; i < 2 * d.focusable.size(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        visited << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(visited, d.focusable + d.focusable);
}

void WindowLayoutTest::everyNowPlayingTextFitsItsLabel_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("text");
    for (int w : {0, 2}) {
        QTest::addRow("%s/initial", qPrintable(windowAt(w).name))
            << w << windowAt(w).elements[w == 0 ? 2 : 7].text;
        forEachNode(catalogueFor(windowAt(w).id).nodes, [&](const MenuNode &node, int) {
            // Nodes of another kind give null and entries without a now-playing text are skipped,
            // as neither has a line to fit.
            const auto *entry = std::get_if<CatalogueEntry>(&node);
            if (entry && entry->nowPlayingText)
                QTest::addRow("%s/%s", qPrintable(windowAt(w).name), qPrintable(entry->key))
                    << w << *entry->nowPlayingText;
        });
    }
}

// No listener ever sees a station's or album's name cut off in its now-playing line.
void WindowLayoutTest::everyNowPlayingTextFitsItsLabel()
{
    QFETCH(int, window);
    QFETCH(QString, text);
    // This needs no drawing: it measures the text and allows for the narrowest condensing that
    // TextLabel permits.
    OpenWindow open(windowAt(window));
    QWidget *label = open.element("Label3");
    const double natural = QFontMetricsF(label->font()).horizontalAdvance(text.trimmed());
    // Condensing multiplies the natural width. If MinimumSqueeze were 0.8, a text of 110 pixels
    // would need 88 and fit a label of 90, while one of 120 would need 96 and be cut.
    QVERIFY2(natural * TextLabel::MinimumSqueeze <= label->width(),
             qPrintable(QString("%1 px for %2 px").arg(natural).arg(label->width())));
}

// The second column says whether condensing can still keep the text whole. The trailing space in
// the middle row is trimmed before measuring.
void WindowLayoutTest::tooLongTextIsCondensedThenCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << QStringLiteral("友情") << true;
    QTest::newRow("a little too long") << QStringLiteral("作者：Velmar ") << true;
    QTest::newRow("far too long") << QStringLiteral("作者：Velmar 作者：Velmar 作者：Velmar")
                                  << false;
}

// Drawn from the left edge; condensed while that keeps it whole, cut at the right edge after.
void WindowLayoutTest::tooLongTextIsCondensedThenCut()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    OpenWindow open(design::radio());
    auto *label = static_cast<QLabel *>(open.element("Label1"));
    label->setText(text);
    const QImage drawn = grabLogical(label);
    // Taken from the label's own palette, so a pixel counts as text by its distance from the
    // ground it is drawn on.
    const QColor ground = label->palette().color(QPalette::Window);
    // Start values that any text pixel replaces. If nothing is drawn, left stays at the image
    // width and the check on the left edge fails.
    int left = drawn.width(), right = -1;
    // Finds the first and last columns that hold text. Pixels within 60 of the ground are taken as
    // faint edges and ignored.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (colourDistance(QColor(drawn.pixel(x, y)), ground) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QVERIFY2(left <= 1, "text does not start at the left edge");
    const double natural = QFontMetricsF(label->font()).horizontalAdvance(text.trimmed());
    // Checks the table itself against the font: should the font or label width change so that a
    // row no longer shows its case, it fails here and not in a misleading way below.
    QCOMPARE(natural * TextLabel::MinimumSqueeze <= label->width(), whole);
    // Three outcomes: text that fits ends within its natural width, condensed text ends in the
    // last 4 columns of the label, and cut text reaches the last 2.
    if (natural <= label->width())
        QVERIFY(right < natural + 1); // drawn at its own width
    else if (whole)
        QVERIFY2(right >= label->width() - 4 && right < label->width(), "not condensed to fit");
    else
        QVERIFY2(right >= label->width() - 2, "not cut at the right edge");
}

// One row per window, with the same column and names as the tab order test.
void WindowLayoutTest::programEnginesTakeTheirRectangles_data()
{
    tabOrderIsTheDesignedOne_data();
}

// The engines the program makes, whatever they draw, sit in the designed rectangles.
void WindowLayoutTest::programEnginesTakeTheirRectangles()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    // Declared before the window, which is handed a reference to it, so it is destroyed after the
    // window.
    NullEvents events;
    WindowCreation created = createWindow(d.id, mpvEngineFactory(), events);
    // createWindow returns a variant; get_if gives null when it holds something other than a
    // window, and the check then stops the test.
    auto *made = std::get_if<std::unique_ptr<CatalogueWindow>>(&created);
    QVERIFY(made);
    // A plain pointer for convenience; the window still belongs to the variant and goes when that
    // does.
    CatalogueWindow *shown = made->get();
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    for (const ElementDesign &e : d.elements) {
        if (e.kind != Kind::Engine)
            continue;
        // Looks only at direct children, so a widget that an engine creates inside itself cannot
        // be taken for the element.
        auto *engine =
            shown->clientArea()->findChild<QWidget *>(e.name, Qt::FindDirectChildrenOnly);
        QVERIFY(engine);
        QCOMPARE(engine->geometry(), e.rect);
        // The window is on screen by now, so isVisible() gives the element's real state.
        QCOMPARE(engine->isVisible(), e.visible);
    }
}

// Starts the tests with a QApplication, which the widgets and fonts used above require.
QTEST_MAIN(WindowLayoutTest)
#include "tst_window_layout.moc"
