#pragma once
// The head of an HTTP request as the simulator's servers read it.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

struct HttpRequest {
    QByteArray method;
    QByteArray path; // percent-decoded target, query included, without scheme and host
    QList<QPair<QByteArray, QByteArray>> headers;

    // Every value of the header, case-insensitive name, joined with ", ".
    QByteArray header(const QByteArray &name) const;
};

// Parses the bytes up to and including the blank line; nullopt for a malformed head.
std::optional<HttpRequest> parseRequestHead(const QByteArray &head);

struct ByteRange {
    qint64 first = 0;
    qint64 last = 0; // inclusive
};

// The one range of a "Range: bytes=…" header within a body of the given size: nullopt when
// there is no usable range (serve the whole body), an empty optional range when unsatisfiable.
std::optional<std::optional<ByteRange>> requestedRange(const QByteArray &value, qint64 size);
