// The text table of sonfel-check is laid out before any entry is decided: whatever reason an
// entry fails with, the columns after it stay in line.

#include "check_table.h"

#include <QtTest>

class CheckTableTest : public QObject {
    Q_OBJECT

private slots:
    void timeColumnStaysInLine_data();
    void timeColumnStaysInLine();
};

void CheckTableTest::timeColumnStaysInLine_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sound");
    QTest::newRow("played") << QString() << "85 ms";
    QTest::newRow("a cause in Chinese") << "连接被拒绝" << QString();
    QTest::newRow("the check's own reason") << "the stream ended before a second of sound"
                                            << "12 ms";
    QTest::newRow("a server's long text, cut") << QString(300, QLatin1Char('x')) << "9999 ms";
}

void CheckTableTest::timeColumnStaysInLine()
{
    QFETCH(QString, reason);
    QFETCH(QString, sound);
    QList<QStringList> known{checkHeader(),
                             {"radio", "bj", "北京音乐台 ★", "http://a/b", "failed"}};
    known << widestRows();
    const QList<int> widths = textWidths(known);
    const QString header = textLine(checkHeader(), widths);
    const QStringList row{"radio",  "bj",   "北京音乐台 ★", "http://a/b",
                          "played", reason, sound,          "title"};
    const QString line = textLine(row, widths);
    // Column positions in terminal cells: each wide character of the caption takes two.
    const auto cells = [](const QString &text, qsizetype upTo) {
        int width = 0;
        for (qsizetype i = 0; i < upTo; ++i)
            width += text[i].unicode() >= 0x2E80 ? 2 : 1;
        return width;
    };
    const qsizetype soundAt = line.lastIndexOf(sound.isEmpty() ? QStringLiteral("-") : sound);
    QVERIFY2(soundAt > 0, qPrintable(line));
    QCOMPARE(cells(line, soundAt), cells(header, header.indexOf(QStringLiteral("sound"))));
}

QTEST_APPLESS_MAIN(CheckTableTest)
#include "tst_check_table.moc"
