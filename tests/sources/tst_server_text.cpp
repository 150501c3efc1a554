// Server text made inert: each row is what a server sent and what the engine keeps of it.

#include "server_text.h"

#include <QStringEncoder>
#include <QTest>

// Runs both forms of inertText(), the one taking a QString and the one taking raw bytes, and
// compares the result with the exact text to be kept. The QString rows cover control characters,
// direction marks, broken surrogates and the length limit; the byte rows add the choice of
// encoding. A last test covers isolated(), which wraps a text in direction isolates for display.
class ServerTextTest : public QObject {
    Q_OBJECT

private slots:
    void inert_data();
    void inert();
    void decoded_data();
    void decoded();
    void isolatedText();
};

void ServerTextTest::inert_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plain") << QStringLiteral("北京音乐台") << 200 << QStringLiteral("北京音乐台");
    QTest::newRow("line breaks and tabs become one space")
        << QStringLiteral(" 第一行\r\n\t第二行 ") << 200 << QStringLiteral("第一行 第二行");
    // Only the ESC itself goes; the printable rest of its sequence, [31m, stays. The NUL is joined
    // on as QChar(0), and \a before the d is the BEL.
    QTest::newRow("ESC, NUL and BEL of a RAM title")
        << QStringLiteral("a\x1b[31mb") + QChar(0) + QStringLiteral("c\ad\x7f") << 200
        << QStringLiteral("a[31mbcd");
    QTest::newRow("C1 controls") << QStringLiteral("a\u0085b\u009bc") << 200
                                 << QStringLiteral("a bc"); // U+0085 is a line break
    QTest::newRow("right-to-left override")
        << QStringLiteral("clip\u202E0:04") << 200 << QStringLiteral("clip0:04");
    QTest::newRow("every embedding, override and isolate")
        << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069i") << 200
        << QStringLiteral("abcdefghi");
    QTest::newRow("an unbalanced isolate")
        << QStringLiteral("名\u2067") << 200 << QStringLiteral("名");
    QTest::newRow("right-to-left letters stay")
        << QStringLiteral("שלום radio") << 200 << QStringLiteral("שלום radio");
    // Neither half has its partner next to it: the letter a stands between them, so both are
    // dropped.
    QTest::newRow("unpaired surrogates")
        << QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDC00) << 200
        << QStringLiteral("a");
    QTest::newRow("exactly the limit") << QStringLiteral("12345") << 5 << QStringLiteral("12345");
    // The ellipsis counts towards the limit: four digits and … make five.
    QTest::newRow("one over the limit") << QStringLiteral("123456") << 5 << QStringLiteral("1234…");
    // The limit counts characters, not UTF-16 units: abc, one note and … are five characters but
    // six units.
    QTest::newRow("cut before a surrogate pair, not inside it")
        << QStringLiteral("abc🎵🎵🎵") << 5 << QStringLiteral("abc🎵…");
    // A flag is two code points in four UTF-16 units and counts once: a, b, flag and … make four.
    QTest::newRow("a character of several code points is one")
        << QStringLiteral("ab🇨🇳🇨🇳🇨🇳") << 4 << QStringLiteral("ab🇨🇳…");
    QTest::newRow("a combining accent stays with its letter")
        << QStringLiteral("abe\u0301e\u0301e\u0301") << 4 << QStringLiteral("abe\u0301…");
    QTest::newRow("surrogate pairs within the limit are whole")
        << QStringLiteral("🎵🎵🎵") << 3 << QStringLiteral("🎵🎵🎵");
    // Four characters fit before the ellipsis, "abc ", and the trailing space is then dropped, so
    // the result is one shorter than the limit.
    QTest::newRow("no space before the ellipsis")
        << QStringLiteral("abc defg") << 5 << QStringLiteral("abc…");
    QTest::newRow("nothing but controls") << QStringLiteral("\x01\x02\u202E") << 200 << QString();
    QTest::newRow("a million characters cost what a short text does")
        << QString(1000000, u'x') << 5 << QStringLiteral("xxxx…");
}

void ServerTextTest::inert()
{
    QFETCH(QString, sent);
    QFETCH(int, longest);
    QFETCH(QString, kept);
    QCOMPARE(inertText(sent, longest), kept);
    // Inert text stays as it is.
    QCOMPARE(inertText(kept, longest), kept);
}

void ServerTextTest::decoded_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QString>("kept");

    const QString song = QStringLiteral("月亮代表我的心");
    QStringEncoder gbk("GBK");
    QTest::newRow("UTF-8") << song.toUtf8() << 200 << song;
    // Nothing names the encoding, so it has to be found from the bytes themselves.
    QTest::newRow("GBK, undeclared") << QByteArray(gbk.encode(song)) << 200 << song;
    QTest::newRow("GBK with ASCII")
        << QByteArray("01 - " + gbk.encode(song)) << 200 << "01 - " + song;
    // The literal is split because \x07b would be read as the single escape 0x7B.
    QTest::newRow("controls in the bytes") << QByteArray("a\x1b\x07"
                                                         "b")
                                           << 200 << QStringLiteral("ab");
    // Only the first bytes are decoded; a UTF-8 character they would split is left out whole,
    // and the rest is still read as UTF-8.
    QTest::newRow("UTF-8 cut inside a character by the bound")
        << (QByteArray(415, 'a') + "\xE6\x9C\x88" + QByteArray(100000, 'b')) << 5
        << QStringLiteral("aaaa…");
    // The limit of 3 holds 月, one b and the ellipsis, out of 1000003 bytes sent.
    QTest::newRow("a megabyte of UTF-8")
        << QByteArray(1000000, 'b').prepend("\xE6\x9C\x88") << 3 << QStringLiteral("月b…");
}

void ServerTextTest::decoded()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, longest);
    QFETCH(QString, kept);
    QCOMPARE(inertText(sent, longest), kept);
}

void ServerTextTest::isolatedText()
{
    // An empty text gets no marks, so a caller can still test the result for emptiness.
    QCOMPARE(isolated(QString()), QString());
    QCOMPARE(isolated(QStringLiteral("abc")), QStringLiteral("\u2068abc\u2069"));
}

QTEST_GUILESS_MAIN(ServerTextTest)
#include "tst_server_text.moc"
