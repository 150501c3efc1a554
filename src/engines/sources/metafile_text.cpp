/*
 * Turns the raw bytes of a metafile into text, and text into trimmed lines. decodeMetafileText
 * tries a byte-order mark first, then whether the bytes are valid UTF-8, then the declared
 * encoding, and last GB18030. The order matters: the later decoders accept many byte sequences
 * that are really UTF-8 and would garble them.
 */
#include "metafile_text.h"

#include <QRegularExpression>
#include <QStringDecoder>

static QString decodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

static bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy proxy: storing it in a QString is what runs the decoder, so
    // hasError() means something only afterwards. Stateless makes a sequence cut off at the end
    // count as an error.
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

static QString gbkText(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    // Not every Qt build knows GB18030. Latin-1 maps each byte to one character, so this fallback
    // cannot fail.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// The encoding named by <?xml ... encoding="..."?> at the very start, if any.
static QByteArray declaredEncoding(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(256);
    if (!head.trimmed().startsWith("<?xml"))
        return {};
    const qsizetype end = head.indexOf("?>");
    static const QRegularExpression pattern(
        QStringLiteral(R"(encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    // Cut at the end of the declaration, so that an encoding= further down is not taken for it.
    const auto match = pattern.match(QString::fromLatin1(head.left(end < 0 ? head.size() : end)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString decodeMetafileText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, bytes.mid(2));
    if (isValidUtf8(bytes))
        return decodeWith(QStringConverter::Utf8, bytes);
    // A declared encoding is believed only when the bytes are not UTF-8 anyway: files that
    // claim UTF-8 but hold GBK are common.
    const QByteArray declared = declaredEncoding(bytes);
    if (!declared.isEmpty() && !declared.toLower().startsWith("utf")) {
        QStringDecoder decoder(declared.constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return gbkText(bytes);
}

QStringList metafileLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // i runs up to size itself, so that a last line without a line end is added too; empty text
    // gives one empty line.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.append(QStringView(text).mid(start, i - start).trimmed().toString());
        if (i + 1 < size && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

QString simplifiedTitle(const QString &text)
{
    return text.simplified();
}
