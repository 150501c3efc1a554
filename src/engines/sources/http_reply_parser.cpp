/*
 * Turns the bytes of an HTTP reply, cut at whatever points they arrive, into a status, headers and
 * a plain body. feed loops over the bytes and acts on m_state: takeLine cuts out the head's lines,
 * headLine stores them, and the empty line makes startBody choose how the body is framed. A
 * chunked body runs a smaller state machine of its own on m_chunkPart. An unfinished line waits in
 * m_line and an unfinished length in m_remaining, so the next feed resumes there. closed must be
 * told of the connection's end, which completes some replies and fails others.
 */
#include "http_reply_parser.h"

namespace {

// A chunk-size line with its extensions, and the most hex digits a chunk size may have.
constexpr qsizetype MaxChunkLine = 1024;
// Fifteen hex digits stay below 2^60, so a size that passes this limit cannot overflow the qint64
// it is converted to.
constexpr qsizetype MaxChunkDigits = 15;

} // namespace

QByteArray HttpHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Failed is final: feed and closed leave it alone, so the first cause is the one kept. Body bytes
// already appended stay with the caller.
HttpReplyParser::State HttpReplyParser::fail(FailureCause cause)
{
    m_failure = cause;
    m_state = State::Failed;
    m_line.clear();
    return m_state;
}

// Takes one line, without its CR LF, once its end has arrived; a line growing past longest
// fails. Bytes of the head and of trailers count towards the head's bound.
bool HttpReplyParser::takeLine(QByteArrayView &bytes, QByteArray *line, qsizetype longest)
{
    // A false result means either that the line has not ended yet or that the reply failed;
    // m_state tells which.
    const bool head = m_state == State::Head || m_chunkPart == ChunkPart::Trailer;
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype taken = end < 0 ? bytes.size() : end + 1;
    // Checked before anything is copied, so m_line never outgrows the limit. The LF is counted
    // here although it is not stored.
    if (m_line.size() + taken > longest) {
        fail(FailureCause::ReplyTooLarge);
        return false;
    }
    if (head)
        m_headBytes += taken;
    m_line += bytes.first(end < 0 ? taken : end);
    bytes = bytes.sliced(taken);
    if (end < 0)
        return false;
    // The CR is removed only once the line is whole, as it may have come in an earlier feed than
    // its LF. A bare LF ends a line too.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    *line = std::exchange(m_line, QByteArray());
    if (head && ++m_headLines > MaxHeadLines) {
        fail(FailureCause::ReplyTooLarge);
        return false;
    }
    return true;
}

HttpReplyParser::State HttpReplyParser::feed(QByteArrayView bytes, QByteArray *body)
{
    while (!bytes.isEmpty()) {
        switch (m_state) {
        case State::Head: {
            if (m_headLines == 0) {
                // Anything else (SSH, garbage) shows in its first five bytes. Shoutcast's
                // "ICY 200 OK" or "ICY 401 Unauthorized" is HTTP in all but its name.
                const QByteArray start =
                    (m_line + bytes.first(qMin(bytes.size(), 5)).toByteArray()).left(5);
                // The comparison runs backwards, asking whether the expected text starts with what
                // has arrived. A first piece "HT" therefore passes and waits for more, while
                // "SSH-2" is turned away.
                if (!QByteArrayView("HTTP/").startsWith(start) &&
                    !QByteArrayView("ICY ").startsWith(start.left(4))) {
                    m_state = State::NotHttp;
                    return m_state;
                }
            }
            QByteArray line;
            // m_headBytes already includes the unfinished part in m_line, which takeLine counts
            // again, so it is added back. With 1000 bytes counted, 100 of them in m_line, the
            // limit is 16384 - 1000 + 100 = 15484, which leaves room for 15384 new bytes.
            if (!takeLine(bytes, &line, MaxHeadBytes - m_headBytes + m_line.size()))
                break;
            if (!headLine(line))
                return m_state;
            break;
        }
        case State::Body:
            if (m_framing == Framing::Chunked) {
                chunked(bytes, body);
            } else if (m_framing == Framing::Length) {
                const qsizetype take = qsizetype(qMin<qint64>(m_remaining, bytes.size()));
                body->append(bytes.first(take));
                bytes = bytes.sliced(take);
                if ((m_remaining -= take) == 0)
                    m_state = State::Done;
            } else {
                body->append(bytes);
                bytes = {};
            }
            break;
        // Bytes after the end of the reply are ignored.
        case State::Done:
        case State::NotHttp:
        case State::Failed:
            return m_state;
        }
    }
    return m_state;
}

bool HttpReplyParser::headLine(const QByteArray &line)
{
    if (!m_statusSeen) {
        // The code is the three characters after the first space: "HTTP/1.1 200 OK" and "ICY 200
        // OK" both give 200. The length and range checks leave only 100 to 999.
        const qsizetype space = line.indexOf(' ');
        const QByteArray code = line.mid(space + 1, 3);
        bool ok = false;
        const int status = code.toInt(&ok);
        if (space < 0 || !ok || code.size() != 3 || status < 100) {
            fail(FailureCause::BadStatus);
            return false;
        }
        m_head.status = status;
        m_statusSeen = true;
        return true;
    }
    if (line.isEmpty()) {
        // An interim answer (100 Continue) is followed by the real one, within the same bound.
        if (m_head.status < 200 && m_head.status != 101) {
            m_head = {};
            m_statusSeen = false;
            return true;
        }
        startBody();
        return m_state != State::Failed;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_head.headers.isEmpty()) {
        m_head.headers.last().second += ' ' + line.trimmed(); // an obsolete folded line
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // A line without a colon, or with nothing before it, is dropped and does not fail the reply.
    if (colon > 0)
        m_head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

void HttpReplyParser::startBody()
{
    const int status = m_head.status;
    // These replies end with their head, whatever length or coding their headers declare.
    if (m_headOnly || status == 204 || status == 304 || status == 101) {
        m_state = State::Done;
        return;
    }
    m_state = State::Body;
    // Tested before Content-Length, so chunked coding wins when both are present and
    // contentLength() stays -1.
    if (m_head.header("Transfer-Encoding").toLower().contains("chunked")) {
        m_framing = Framing::Chunked;
        return;
    }
    bool ok = false;
    const qint64 length = m_head.header("Content-Length").toLongLong(&ok);
    if (ok && length >= 0) {
        m_framing = Framing::Length;
        m_contentLength = m_remaining = length;
        // An empty body has to be done here: no further byte need arrive, and closed() would
        // report a reply still in Body as cut short.
        if (length == 0)
            m_state = State::Done;
    }
    // Without a length that reads as one, the body runs to the connection's end.
}

// For "4\r\nWiki\r\n0\r\n\r\n", Size sets m_remaining to 4, Data appends "Wiki", DataEnd takes the
// line end, the size 0 leads to Trailer, and the empty line there gives Done.
void HttpReplyParser::chunked(QByteArrayView &bytes, QByteArray *body)
{
    QByteArray line;
    while (!bytes.isEmpty() && m_state == State::Body) {
        switch (m_chunkPart) {
        case ChunkPart::Size:
            if (!takeLine(bytes, &line, MaxChunkLine) || !chunkSize(line))
                return;
            break;
        case ChunkPart::Data: {
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, bytes.size()));
            body->append(bytes.first(take));
            bytes = bytes.sliced(take);
            if ((m_remaining -= take) == 0)
                m_chunkPart = ChunkPart::DataEnd;
            break;
        }
        case ChunkPart::DataEnd:
            // Two bytes are just enough for CR LF, so data running past its declared size fails
            // here at once.
            if (!takeLine(bytes, &line, 2))
                return;
            if (!line.isEmpty())
                fail(FailureCause::NetworkError);
            m_chunkPart = ChunkPart::Size;
            break;
        case ChunkPart::Trailer:
            // Trailers share the head's byte and line limits and are read only to find the empty
            // line; their contents are discarded.
            if (!takeLine(bytes, &line, MaxHeadBytes - m_headBytes + m_line.size()))
                return;
            if (line.isEmpty())
                m_state = State::Done;
            break;
        }
    }
}

bool HttpReplyParser::chunkSize(const QByteArray &line)
{
    // Extensions after a semicolon are ignored: "1A;x=y" is read as 1A, which is 26 bytes.
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
    if (digits.size() > MaxChunkDigits) {
        fail(FailureCause::ReplyTooLarge);
        return false;
    }
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 16);
    if (!ok || size < 0) {
        fail(FailureCause::NetworkError);
        return false;
    }
    m_remaining = size;
    m_chunkPart = size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
    return true;
}

HttpReplyParser::State HttpReplyParser::closed()
{
    if (m_state == State::Head || (m_state == State::Body && m_framing != Framing::UntilClose))
        return fail(FailureCause::ConnectionClosed);
    if (m_state == State::Body)
        m_state = State::Done;
    return m_state;
}
