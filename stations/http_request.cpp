/*
 * Turns the raw head of a request into a method, a decoded path and a header list, and works out
 * which bytes a Range value asks for. The caller collects the whole head first; the functions keep
 * no state between calls.
 */
#include "http_request.h"

QByteArray HttpRequest::header(const QByteArray &name) const
{
    QByteArrayList values;
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values << value;
    // A missing header and one with an empty value both come out empty.
    return values.join(", ");
}

std::optional<HttpRequest> parseRequestHead(const QByteArray &head)
{
    QByteArrayList lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty())
        return std::nullopt;
    const QByteArrayList first = lines.takeFirst().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/") || first[0].isEmpty())
        return std::nullopt;
    HttpRequest request;
    request.method = first[0];
    QByteArray target = first[1];
    if (target.startsWith("http://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/'))
        return std::nullopt;
    request.path = QByteArray::fromPercentEncoding(target);
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, rejects the whole head.
        if (colon <= 0)
            return std::nullopt;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

std::optional<std::optional<ByteRange>> requestedRange(const QByteArray &value, qint64 size)
{
    const QByteArray ranges = value.trimmed();
    if (!ranges.startsWith("bytes=") || ranges.contains(','))
        return std::nullopt;
    const QByteArray range = ranges.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool okFirst = false;
    bool okLast = false;
    const QByteArray firstText = range.left(dash).trimmed();
    const QByteArray lastText = range.mid(dash + 1).trimmed();
    const qint64 first = firstText.toLongLong(&okFirst);
    const qint64 last = lastText.toLongLong(&okLast);
    if (firstText.isEmpty()) {
        // a suffix: the last n bytes
        if (!okLast || last <= 0)
            return std::nullopt;
        if (size == 0)
            return std::optional<ByteRange>{};
        // With 1000 bytes, "-200" gives 800 to 999; "-5000" is clamped to 0 to 999.
        return std::optional<ByteRange>{ByteRange{qMax<qint64>(0, size - last), size - 1}};
    }
    // A reversed range such as "5-2" counts as unusable, not as unsatisfiable.
    if (!okFirst || first < 0 || (!lastText.isEmpty() && (!okLast || last < first)))
        return std::nullopt;
    if (first >= size)
        return std::optional<ByteRange>{};
    // With 1000 bytes, "900-" and "900-5000" both give 900 to 999.
    return std::optional<ByteRange>{
        ByteRange{first, lastText.isEmpty() ? size - 1 : qMin(last, size - 1)}};
}
