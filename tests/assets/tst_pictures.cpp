/*
 * Checks the pictures in the program's resources: their format, size, colours and transparency,
 * and how the icons come out of QIcon. load decodes a file from a byte buffer, and small helpers
 * count the result's colours and transparent pixels. gifPalette reads the GIF header directly,
 * because a decoded ARGB image no longer tells its palette size or transparent index. Each test
 * runs once per row of its _data method and fetches the columns by the names given there. The
 * tests share no state, so they can run alone or in any order.
 */
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QtTest>

#include <optional>

namespace {

// Chooses the transparency check in picture(): no clear pixel at all, a broad range with clear
// corners, or a count near a fixed number.
enum class Ground { Opaque, Transparent, Ornament };
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Reads a picture from its bytes alone, so its format is judged by content, not by its name.
struct Loaded {
    QByteArray format;
    int imageCount = 0;
    QImage image;
    // Also set after a decode that worked, so failure is told by a null image and not by this
    // text.
    QString error;
};

Loaded load(const QString &path)
{
    Loaded loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
        return loaded;
    }
    // The buffer refers to this array instead of copying it, so the array is declared first and
    // outlives it.
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    loaded.format = reader.format();
    loaded.imageCount = reader.imageCount();
    // A failed read gives a null image, which stays null through the conversion. One common pixel
    // layout lets pictures from different formats be counted and compared alike.
    loaded.image = reader.read().convertToFormat(QImage::Format_ARGB32);
    loaded.error = reader.errorString();
    return loaded;
}

// Collects the fully opaque pixels' colours with the alpha byte masked off, so 0xffc0c0c0 becomes
// 0xc0c0c0 and can be looked up in vgaColours.
QSet<QRgb> opaqueColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y) & 0xffffff);
    return colours;
}

// Counts alpha 0 alone; a half-transparent pixel is counted neither here nor in opaqueColours.
int transparentCount(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 0;
    return count;
}

// The standard 16-colour palette.
const QSet<QRgb> &vgaColours()
{
    static const QSet<QRgb> colours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                       0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    return colours;
}

// From a GIF's header: the size of its global palette and the colour its transparent index names.
struct GifPalette {
    int entries = 0;
    std::optional<QRgb> transparentColour;
};

// Leaves entries at 0 when the header is short or has no global palette, and transparentColour
// empty when no transparent index is declared.
GifPalette gifPalette(const QByteArray &gif)
{
    GifPalette palette;
    if (gif.size() < 13 || !(uchar(gif[10]) & 0x80))
        return palette;
    // The low three bits hold n for a palette of 2 to the power n + 1: 7 gives 256 entries, which
    // fill 768 bytes from offset 13.
    palette.entries = 1 << ((uchar(gif[10]) & 7) + 1);
    const int table = 13;
    // The search starts behind the palette, so colour bytes that happen to look like a graphic
    // control extension cannot match.
    const int extension = gif.indexOf(QByteArray("\x21\xf9\x04", 3), table + 3 * palette.entries);
    if (extension < 0 || extension + 7 > gif.size() || !(uchar(gif[extension + 3]) & 1))
        return palette;
    // The index follows three introducing bytes, the flags and a two-byte delay. Index 2 would
    // point at offset 13 + 3 * 2 = 19.
    const int index = uchar(gif[extension + 6]);
    const int at = table + 3 * index;
    palette.transparentColour =
        qRgb(uchar(gif[at]), uchar(gif[at + 1]), uchar(gif[at + 2])) & 0xffffff;
    return palette;
}

} // namespace

// Lets the enums travel through QTest's columns, which store their values as QVariant.
Q_DECLARE_METATYPE(Ground)
Q_DECLARE_METATYPE(Corner)

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void cornerOrnament_data();
    void cornerOrnament();
    void iconAtItsOwnSize_data();
    void iconAtItsOwnSize();
};

void TestPictures::picture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maxColours");
    QTest::addColumn<bool>("standardPalette");
    QTest::addColumn<Ground>("ground");

    // As many colours as 24 bits can hold, so the limit cannot fail for the JPEG.
    const int trueColour = 1 << 24;
    QTest::newRow("rose") << ":/pictures/rose.jpg" << QByteArray("jpeg") << QSize(350, 240)
                          << trueColour << false << Ground::Opaque;
    for (const char *corner : {"top-left", "top-right", "bottom-left", "bottom-right"})
        QTest::addRow("corner %s", corner)
            << QStringLiteral(":/pictures/corner-%1.gif").arg(QLatin1String(corner))
            << QByteArray("gif") << QSize(75, 75) << 256 << false << Ground::Ornament;
    QTest::newRow("guitar") << ":/pictures/guitar.ico" << QByteArray("ico") << QSize(32, 32) << 16
                            << true << Ground::Transparent;
    QTest::newRow("television") << ":/pictures/television.ico" << QByteArray("ico") << QSize(32, 32)
                                << 256 << false << Ground::Transparent;
    QTest::newRow("loudspeaker") << ":/pictures/loudspeaker.ico" << QByteArray("ico")
                                 << QSize(32, 32) << 256 << false << Ground::Opaque;
    QTest::newRow("apple") << ":/pictures/apple.ico" << QByteArray("ico") << QSize(32, 32) << 16
                           << true << Ground::Transparent;
}

// Each picture loads from the program's resources as its format, at its size, in its colours.
void TestPictures::picture()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(int, maxColours);
    QFETCH(bool, standardPalette);
    QFETCH(Ground, ground);

    const Loaded loaded = load(path);
    QVERIFY2(!loaded.image.isNull(), qPrintable(path + ": " + loaded.error));
    QCOMPARE(loaded.format, format);
    QCOMPARE(loaded.imageCount, 1);
    QCOMPARE(loaded.image.size(), size);

    const QSet<QRgb> colours = opaqueColours(loaded.image);
    QVERIFY2(
        colours.size() <= maxColours,
        qPrintable(QStringLiteral("%1 colours, at most %2").arg(colours.size()).arg(maxColours)));
    if (standardPalette) {
        for (QRgb colour : colours)
            QVERIFY2(
                vgaColours().contains(colour),
                qPrintable(
                    QStringLiteral("#%1 is not a standard colour").arg(colour, 6, 16, QChar('0'))));
    }
    if (format == "jpeg") {
        // 24-bit colour: a greyscale JPEG would lose the blue.
        QImageReader reader(path);
        QVERIFY(reader.imageFormat() != QImage::Format_Grayscale8);
        QVERIFY(!loaded.image.isGrayscale());
    }

    // For a 32 by 32 icon this is 1024, so the transparent range below runs from 205 to 818
    // pixels.
    const int pixels = size.width() * size.height();
    const int transparent = transparentCount(loaded.image);
    const QImage &image = loaded.image;
    switch (ground) {
    case Ground::Opaque:
        QCOMPARE(transparent, 0);
        break;
    case Ground::Transparent: {
        // The subject stands on a transparent ground reaching all four corners.
        QVERIFY2(
            transparent > pixels / 5 && transparent < pixels * 4 / 5,
            qPrintable(QStringLiteral("%1 of %2 pixels transparent").arg(transparent).arg(pixels)));
        const int w = size.width() - 1, h = size.height() - 1;
        for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        break;
    }
    case Ground::Ornament:
        // About 4,640 of the 5,625 pixels are transparent: the ornament is lines and a swirl.
        QVERIFY2(qAbs(transparent - 4640) <= 150,
                 qPrintable(QStringLiteral("%1 transparent pixels").arg(transparent)));
        break;
    }
}

void TestPictures::cornerOrnament_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Corner>("corner");
    QTest::newRow("top-left") << ":/pictures/corner-top-left.gif" << Corner::TopLeft;
    QTest::newRow("top-right") << ":/pictures/corner-top-right.gif" << Corner::TopRight;
    QTest::newRow("bottom-left") << ":/pictures/corner-bottom-left.gif" << Corner::BottomLeft;
    QTest::newRow("bottom-right") << ":/pictures/corner-bottom-right.gif" << Corner::BottomRight;
}

// Each ornament sits in its own corner, its lines along that corner's two outer edges, and
// its transparent colour is black in a full 256-colour palette.
void TestPictures::cornerOrnament()
{
    QFETCH(QString, path);
    QFETCH(Corner, corner);

    // The file is read twice: raw here for its palette, and decoded by load for its pixels.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const GifPalette palette = gifPalette(file.readAll());
    QCOMPARE(palette.entries, 256);
    QVERIFY2(palette.transparentColour.has_value(), "no transparent colour");
    QCOMPARE(*palette.transparentColour, QRgb(0x000000));

    const QImage image = load(path).image;
    QVERIFY(!image.isNull());
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    // Used for x and y alike, so the mirroring relies on a square picture. At 75 pixels, x = 0 in
    // the top-right ornament reads column 74.
    const int last = image.width() - 1;
    // Mirror so that every ornament is looked at as the top-left one.
    auto opaqueAt = [&](int x, int y) {
        return qAlpha(image.pixel(right ? last - x : x, bottom ? last - y : y)) == 255;
    };
    // The rectangle leaves out x1 and y1, so n can be passed as the far limit without reading past
    // the edge.
    auto opaqueCount = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += opaqueAt(x, y);
        return count;
    };
    const int n = image.width();
    // The swirl fills its corner; the inner part, which the engine covers, stays clear.
    QVERIFY2(opaqueCount(0, 0, 25, 25) > 150, "no swirl in the corner");
    // Covers columns and rows 35 to 74 of the mirrored picture, where a single opaque pixel fails
    // the test.
    QCOMPARE(opaqueCount(35, 35, n, n), 0);
    // Lines run along both outer edges to the far end, and not along the inner ones.
    QVERIFY2(opaqueCount(n - 12, 0, n, 12) > 10, "no line along the outer horizontal edge");
    QVERIFY2(opaqueCount(0, n - 12, 12, n) > 10, "no line along the outer vertical edge");
    // With n = 75 this is the strip of columns 63 to 74 below the top 12 rows; the next check
    // takes the matching strip along the bottom.
    QCOMPARE(opaqueCount(n - 12, 12, n, n), 0);
    QCOMPARE(opaqueCount(12, n - 12, n, n), 0);
}

void TestPictures::iconAtItsOwnSize_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"guitar", "television", "loudspeaker", "apple"})
        QTest::newRow(name) << QStringLiteral(":/pictures/%1.ico").arg(QLatin1String(name));
}

// The windows take their icons and the apple through QIcon; it must offer the 32-pixel picture.
void TestPictures::iconAtItsOwnSize()
{
    QFETCH(QString, path);
    const QIcon icon(path);
    // QIcon can shrink a larger picture to the size asked for, so the pixmap's size alone would
    // not prove that a 32-pixel one exists.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage shown = icon.pixmap(32, 32).toImage();
    QCOMPARE(shown.size(), QSize(32, 32));
    // Compares pixel by pixel with the directly decoded file, after bringing the pixmap to the
    // layout that load uses.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), load(path).image);
}

// Creates the GUI application object, which QPixmap needs before it can be used.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
