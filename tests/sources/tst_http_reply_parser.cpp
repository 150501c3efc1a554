// The reply parser on whole replies fed at once, a byte at a time and in odd pieces: framing
// by length, chunks and close; interim answers; and the bounds on the head and on chunk sizes.

#include "http_reply_parser.h"

#include <QtTest>

using State = HttpReplyParser::State;
// Makes State and FailureCause known to Qt's metatype system, through which addColumn and QFETCH
// store and check the columns by type.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(FailureCause)

class HttpReplyParserTest : public QObject {
    Q_OBJECT
private slots:
    void parsesReplies_data();
    void parsesReplies();
    void connectAnswerEndsAtItsHead();
};

// The cause is compared only in rows that end in Failed, so the others carry none as a filler. The
// body column is what was delivered up to the end, also when the reply then fails.
void HttpReplyParserTest::parsesReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closed"); // the peer closes after sending it
    QTest::addColumn<State>("state");
    QTest::addColumn<FailureCause>("cause"); // when Failed
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const auto none = FailureCause::Unexplained;
    // The feeding loop goes on after Done, so EXTRA must be dropped both within one call and in
    // calls of its own.
    QTest::newRow("Content-Length, bytes after it ignored")
        << ok + "Content-Length: 5\r\nContent-Type: audio/x-scpls\r\n\r\nhelloEXTRA" << false
        << State::Done << none << 200 << QByteArray("hello");
    QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 2\n\nab")
                                       << false << State::Done << none << 200 << QByteArray("ab");
    QTest::newRow("until close") << ok + "\r\n[playlist]\n"
                                 << true << State::Done << none << 200
                                 << QByteArray("[playlist]\n");
    QTest::newRow("until close, still open")
        << ok + "\r\nabc" << false << State::Body << none << 200 << QByteArray("abc");
    // The sizes are hexadecimal: 4 gives Wiki, 5 gives pedia, and E is 14, which counts the two CR
    // LF pairs inside the data. After size 0 the trailer is skipped up to the empty line.
    QTest::newRow("chunked with extensions and trailers")
        << ok + "Transfer-Encoding: chunked\r\n\r\n4;name=x\r\nWiki\r\n5\r\npedia\r\n"
                "E\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\n\r\n"
        << false << State::Done << none << 200 << QByteArray("Wikipedia in\r\n\r\nchunks.");
    // Hex 10 announces 16 bytes and 3 arrive; these stay delivered although the reply fails.
    QTest::newRow("chunked cut short")
        << ok + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc" << true << State::Failed
        << FailureCause::ConnectionClosed << 200 << QByteArray("abc");
    // A 1 with sixteen zeros is 2^64 in hex, which would wrap to 0 in 64 bits and pass for the
    // last chunk. Fifteen digits are 60 bits and still fit.
    QTest::newRow("chunk size of more than 15 digits")
        << ok + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n"
        << false << State::Failed << FailureCause::ReplyTooLarge << 200 << QByteArray();
    QTest::newRow("chunk size line without end")
        << ok + "Transfer-Encoding: chunked\r\n\r\n1" + QByteArray(2000, ' ') << false
        << State::Failed << FailureCause::ReplyTooLarge << 200 << QByteArray();
    QTest::newRow("chunk size not hex")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
        << false << State::Failed << FailureCause::NetworkError << 200 << QByteArray();
    // The interim head is discarded and parsing starts over, so the status reported is 200.
    QTest::newRow("100 Continue before the answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + ok + "Content-Length: 1\r\n\r\nx" << false
        << State::Done << none << 200 << QByteArray("x");
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                     << State::Done << none << 204 << QByteArray();
    // An error status is no parse failure: the state is Done, and judging the 404 is left to the
    // caller.
    QTest::newRow("error status with its page")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n") << false
        << State::Done << none << 404 << QByteArray("no\n");
    QTest::newRow("Shoutcast") << QByteArray("ICY 200 OK\r\nicy-name: X\r\n\r\nab") << false
                               << State::Body << none << 200 << QByteArray("ab");
    QTest::newRow("Shoutcast refusing") << QByteArray("ICY 401 Service Unavailable\r\n\r\n") << true
                                        << State::Done << none << 401 << QByteArray();
    QTest::newRow("SSH banner") << QByteArray("SSH-2.0-OpenSSH_9.2p1\r\n") << false
                                << State::NotHttp << none << 0 << QByteArray();
    QTest::newRow("malformed status") << QByteArray("HTTP/1.1 OK\r\n\r\n") << false << State::Failed
                                      << FailureCause::BadStatus << 0 << QByteArray();
    // The status is expected although the head is incomplete, so it must be taken as soon as its
    // own line has ended.
    QTest::newRow("closed before the head ended")
        << ok + "Content-Type: audio/mpeg\r\n"
        << true << State::Failed << FailureCause::ConnectionClosed << 200 << QByteArray();
    QTest::newRow("closed before the declared length")
        << ok + "Content-Length: 10\r\n\r\nabc" << true << State::Failed
        << FailureCause::ConnectionClosed << 200 << QByteArray("abc");
    // No line end ever comes, so the bound must also apply to a line still being collected.
    QTest::newRow("one header line that never ends")
        << ok + "Set-Cookie: " + QByteArray(2 * 1024 * 1024, 'a') << false << State::Failed
        << FailureCause::ReplyTooLarge << 200 << QByteArray();
    QByteArray lines = ok;
    for (int i = 0; i < 101; ++i)
        lines += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("101 short header lines")
        << lines << false << State::Failed << FailureCause::ReplyTooLarge << 200 << QByteArray();
    QByteArray ninetyNine = ok;
    // The status line, these 97, Content-Length and the empty line make 1 + 97 + 1 + 1 = 100.
    for (int i = 0; i < 97; ++i)
        ninetyNine += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("100 lines in all are accepted")
        << ninetyNine + "Content-Length: 0\r\n\r\n"
        << false << State::Done << none << 200 << QByteArray();
    // The status line, "X-Big: ", CR LF and the empty line make 28 bytes.
    QTest::newRow("16 KiB of head in all are accepted")
        << ok + "X-Big: " + QByteArray(16 * 1024 - 28, 'a') + "\r\n\r\n"
        << true << State::Done << none << 200 << QByteArray();
    // 17 + 7 + 16357 + 2 + 2 = 16385 bytes, one above 16 KiB. The peer closes here, yet the cause
    // must remain ReplyTooLarge.
    QTest::newRow("one byte more is not")
        << ok + "X-Big: " + QByteArray(16 * 1024 - 27, 'a') + "\r\n\r\n"
        << true << State::Failed << FailureCause::ReplyTooLarge << 200 << QByteArray();
    // Sixty answers of 25 bytes are only 1500 bytes, but at two lines each they make 120 lines, so
    // it is the bound of 100 lines that stops them. The counts must therefore survive the restart
    // after each interim answer.
    QTest::newRow("interim answers count towards the bound")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(60) << false << State::Failed
        << FailureCause::ReplyTooLarge << 0 << QByteArray();
}

void HttpReplyParserTest::parsesReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(FailureCause, cause);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // However the bytes are split, the outcome is the same.
    for (const qsizetype piece : {reply.size(), qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        // Each piece size needs a fresh parser, as the state, the head and the counts carry over
        // from one feed to the next.
        HttpReplyParser parser;
        QByteArray got;
        // Feeding stops at Failed and NotHttp but not at Done. The last piece is cut to what is
        // left, because sliced requires a range within the data: 25 bytes by 7 end with a piece of
        // 4.
        for (qsizetype at = 0; at < reply.size() && parser.state() != State::Failed &&
                               parser.state() != State::NotHttp;
             at += piece)
            parser.feed(QByteArrayView(reply).sliced(at, qMin(piece, reply.size() - at)), &got);
        // This also runs after a failure or after Done, so closed() must leave a final state and
        // its cause as they are.
        if (closed)
            parser.closed();
        const QByteArray where = "in pieces of " + QByteArray::number(piece);
        QVERIFY2(parser.state() == state, where);
        if (state == State::Failed)
            QVERIFY2(parser.failure() == cause, where);
        if (state != State::NotHttp)
            QVERIFY2(parser.head().status == status, where);
        // The message shows at most 80 bytes of the body, to keep the output of a failed row
        // readable.
        QVERIFY2(got == body, where + ": " + got.left(80));
    }
}

// Constructed with true, the parser is Done at the empty line in spite of the declared length of
// 9, and the two bytes behind the head do not reach the body.
void HttpReplyParserTest::connectAnswerEndsAtItsHead()
{
    HttpReplyParser parser(true);
    QByteArray body;
    parser.feed("HTTP/1.1 200 Connection established\r\nContent-Length: 9\r\n\r\n\x16\x03", &body);
    QCOMPARE(parser.state(), State::Done);
    QCOMPARE(parser.head().status, 200);
    QCOMPARE(body, QByteArray());
}

QTEST_APPLESS_MAIN(HttpReplyParserTest)
#include "tst_http_reply_parser.moc"
