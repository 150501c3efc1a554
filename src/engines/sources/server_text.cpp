#include "server_text.h"

#include "metafile_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;
constexpr char16_t Ellipsis = 0x2026;

// Embeddings, overrides and isolates: each changes the order of what follows it.
bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What is kept of a text at most: more could only be cut off again, and a title of a million
// characters must cost no more than a short one.
qsizetype examinedLength(qsizetype longest)
{
    return 8 * longest + 64;
}

QString cleaned(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control || isBidiControl(c.unicode()))
            continue;
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// text cut to longest - 1 grapheme clusters and an ellipsis when it has more than longest.
QString cutOnCharacters(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text; // fewer code units than the limit: fewer characters too
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    qsizetype cut = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (++characters == longest)
            return at == text.size() ? text : text.left(cut).trimmed() + QChar(Ellipsis);
        cut = at;
    }
    return text;
}

} // namespace

QString inertText(const QString &text, qsizetype longest)
{
    if (longest <= 0)
        return {};
    return cutOnCharacters(cleaned(QStringView(text).left(examinedLength(longest))), longest);
}

QString inertText(const QByteArray &bytes, qsizetype longest)
{
    if (longest <= 0)
        return {};
    // Four bytes at most per character: what is decoded is bounded too. The cut backs off to
    // the start of a UTF-8 sequence, so that valid UTF-8 stays valid.
    qsizetype end = std::min(bytes.size(), 4 * examinedLength(longest));
    while (end > 0 && end < bytes.size() && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return inertText(decodeMetafileText(bytes.left(end)), longest);
}

QString isolated(const QString &inert)
{
    if (inert.isEmpty())
        return inert;
    return QChar(FirstStrongIsolate) + inert + QChar(PopDirectionalIsolate);
}
