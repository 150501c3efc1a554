#pragma once
// Reads an HTTP/1.x reply as its bytes arrive: the status line and headers within fixed bounds,
// then the body as Content-Length, chunked coding or the connection's end frames it. No I/O.

#include "failure_cause.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

struct HttpHead {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order sent, values trimmed

    // The first value of the named header, letter case ignored; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

class HttpReplyParser {
public:
    // Status line, headers, the empty line and chunk trailers together: bytes, and lines.
    static constexpr qsizetype MaxHeadBytes = 16 * 1024;
    static constexpr int MaxHeadLines = 100;

    enum class State { Head, Body, Done, NotHttp, Failed };

    // headOnly: the reply has no body (an answer to CONNECT); it is done after the head.
    explicit HttpReplyParser(bool headOnly = false) : m_headOnly(headOnly) {}

    // Takes the next bytes; what belongs to the body, without chunk framing, goes to body.
    State feed(QByteArrayView bytes, QByteArray *body);
    // The peer closed: a body that runs to the close is whole, anything else was cut short.
    State closed();

    State state() const { return m_state; }
    FailureCause failure() const { return m_failure; }       // once Failed
    const HttpHead &head() const { return m_head; }          // once past Head
    qint64 contentLength() const { return m_contentLength; } // -1 when none declared

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class ChunkPart { Size, Data, DataEnd, Trailer };

    bool takeLine(QByteArrayView &bytes, QByteArray *line, qsizetype longest);
    bool headLine(const QByteArray &line);
    void startBody();
    void chunked(QByteArrayView &bytes, QByteArray *body);
    bool chunkSize(const QByteArray &line);
    State fail(FailureCause cause);

    bool m_headOnly;
    State m_state = State::Head;
    FailureCause m_failure = FailureCause::Unexplained;
    HttpHead m_head;
    QByteArray m_line; // a line not yet ended
    qsizetype m_headBytes = 0;
    int m_headLines = 0;
    bool m_statusSeen = false;
    Framing m_framing = Framing::UntilClose;
    ChunkPart m_chunkPart = ChunkPart::Size;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0; // of the declared length or of the current chunk
};
