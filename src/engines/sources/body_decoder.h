#pragma once
// Undoes a reply's Content-Encoding (gzip, deflate, or none) as the body arrives, never making
// more than the caller has room for, so that a small body inflating to gigabytes costs nothing.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class BodyDecoder {
public:
    // From the Content-Encoding header's value; empty or "identity" passes bytes through.
    explicit BodyDecoder(const QByteArray &contentEncoding);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    bool supported() const { return m_coding != Coding::Unknown; }
    // Appends what bytes decode to, at most room bytes in all; false when they do not decode.
    // Input that would go past room is dropped: the caller stops there.
    bool decode(QByteArrayView bytes, QByteArray *out, qsizetype room);
    // At the body's end: false when a compressed stream stopped short of its end.
    bool complete() const;

private:
    enum class Coding { Identity, Gzip, Deflate, Unknown };
    struct Stream;
    bool start(QByteArrayView bytes);

    Coding m_coding;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_start; // the first byte of a deflate body, until the second shows its kind
    bool m_ended = false;
};
