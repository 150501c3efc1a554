/*
 * Tells metafiles from media by the first bytes of a response, its Content-Type and its address.
 * guessContent ties the other functions together: it tests the raw bytes for media, then decodes
 * them and looks for a signature, then takes the hints of type and path, and last tries the text
 * as a bare address list. The order matters, since the hints are weaker evidence than the bytes.
 * Nothing is kept between calls, so a caller can ask again with a longer prefix as more arrives.
 */
#include "metafile_detect.h"

#include "metafile_text.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Has to run before the other tests in looksLikeMedia: FF FE also passes for an MPEG frame sync
// (FE & E0 is E0), and the zero bytes of UTF-16 text would count as control bytes.
bool isUtf16Text(const QByteArray &prefix)
{
    // A UTF-16 byte-order mark followed by an ASCII character and its zero byte.
    if (prefix.size() < 4)
        return false;
    // Little-endian puts the character first: "<" arrives as FF FE 3C 00.
    if (prefix.startsWith("\xFF\xFE"))
        return prefix[3] == 0 && prefix[2] != 0;
    if (prefix.startsWith("\xFE\xFF"))
        return prefix[2] == 0 && prefix[3] != 0;
    return false;
}

// Drops parameters and letter case, so "Audio/X-Scpls; charset=utf-8" compares equal to
// "audio/x-scpls".
QString mimeType(const QString &contentType)
{
    return contentType.section(u';', 0, 0).trimmed().toLower();
}

// Skips whitespace, an XML declaration, comments and a doctype before the first element.
QStringView afterProlog(QStringView text)
{
    for (;;) {
        text = text.trimmed();
        if (text.startsWith(u"\uFEFF")) {
            text = text.mid(1);
            continue;
        }
        // "<!--" is tested before "<!", or a comment would end at the first ">" inside it.
        QStringView end;
        if (text.startsWith(u"<?"))
            end = u"?>";
        else if (text.startsWith(u"<!--"))
            end = u"-->";
        else if (text.startsWith(u"<!"))
            end = u">";
        else
            return text;
        const qsizetype at = text.indexOf(end);
        // A construct that never closes, perhaps because the prefix was cut inside it, leaves an
        // empty view, which matches no tag.
        if (at < 0)
            return {};
        text = text.mid(at + end.size());
    }
}

// The whole tag name must match: "<ASX version=..." is asx, "<asxfoo>" is not. A closing tag
// yields an empty name and so fails.
bool startsWithTag(QStringView text, QStringView name)
{
    if (!text.startsWith(u'<'))
        return false;
    qsizetype end = 1;
    while (end < text.size() && !text[end].isSpace() && text[end] != u'>' && text[end] != u'/')
        ++end;
    QStringView tag = text.mid(1, end - 1);
    if (const qsizetype colon = tag.lastIndexOf(u':'); colon >= 0)
        tag = tag.mid(colon + 1); // a namespace prefix, as in <smil:smil>
    return tag.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool looksLikeMedia(const QByteArray &prefix)
{
    if (isUtf16Text(prefix))
        return false;
    static const QByteArray magics[] = {
        QByteArrayLiteral("ID3"),                              // MP3 with a tag
        QByteArrayLiteral(".RMF"),                             // RealMedia
        QByteArrayLiteral(".ra\xfd"),                          // RealAudio
        QByteArrayLiteral("\x30\x26\xB2\x75\x8E\x66\xCF\x11"), // ASF header object
        QByteArrayLiteral("OggS"),
        QByteArrayLiteral("fLaC"),
        QByteArrayLiteral("RIFF"),
        QByteArrayLiteral("FLV\x01"),
        QByteArrayLiteral("\x1A\x45\xDF\xA3"), // Matroska, WebM
        QByteArrayLiteral("$H"),               // MMS over HTTP framing
    };
    for (const QByteArray &magic : magics)
        if (prefix.startsWith(magic))
            return true;
    // Eleven set bits in a row: FF FB matches because FB & E0 is E0.
    if (prefix.size() >= 2 && uchar(prefix[0]) == 0xFF && (uchar(prefix[1]) & 0xE0) == 0xE0)
        return true; // MPEG audio or ADTS AAC frame sync
    // The first four bytes hold the box size, which varies, so only the box type after them is
    // compared.
    if (prefix.size() >= 8 && prefix.mid(4, 4) == "ftyp")
        return true; // MP4
    // Bytes from 0x80 up pass, so titles in UTF-8 or an 8-bit encoding do not turn a playlist into
    // media.
    for (qsizetype i = 0; i < qMin<qsizetype>(prefix.size(), SniffBytes); ++i) {
        const uchar c = uchar(prefix[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return true;
    }
    return false;
}

qint64 declaredTagBytes(const QByteArray &prefix)
{
    if (prefix.size() < 10 || !prefix.startsWith("ID3"))
        return 0;
    // The top bit of each size byte is unused: 00 00 02 01 gives 2 * 128 + 1 = 257, and the
    // 10-byte header makes it 267.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) // four bytes of seven bits each
        size = size << 7 | (uchar(prefix[i]) & 0x7F);
    return size + 10;
}

MetafileKind kindFromSignature(const QString &text)
{
    const QStringView body = afterProlog(text);
    if (startsWithTag(body, u"asx"))
        return MetafileKind::Asx;
    if (startsWithTag(body, u"smil"))
        return MetafileKind::Smil;
    // Without a line break indexOf gives -1, and left(-1) returns the whole view, so a one-line
    // text is still compared.
    const QStringView firstLine =
        body.left(body.indexOf(QRegularExpression(QStringLiteral("[\r\n]")))).trimmed();
    if (firstLine.compare(u"[playlist]", Qt::CaseInsensitive) == 0)
        return MetafileKind::Pls;
    if (firstLine.compare(u"[reference]", Qt::CaseInsensitive) == 0)
        return MetafileKind::Reference;
    // Only a prefix is required here, as attributes may follow #EXTM3U on its line; the bracketed
    // headers above must fill theirs.
    if (firstLine.startsWith(u"#EXTM3U", Qt::CaseInsensitive))
        return MetafileKind::M3u;
    return MetafileKind::NotMetafile;
}

bool startsLikeDashManifest(const QString &text)
{
    return startsWithTag(afterProlog(text), u"MPD");
}

MetafileKind kindFromContentType(const QString &contentType)
{
    const QString type = mimeType(contentType);
    if (type == u"audio/x-pn-realaudio" || type == u"audio/x-pn-realaudio-plugin")
        return MetafileKind::Ram;
    // video/x-ms-asf is also the type of ASF media. guessContent asks only after looksLikeMedia
    // has ruled out the ASF header. An Asx or Smil hint gets the body read whole, but
    // parseMetafile still wants the root element.
    if (type == u"video/x-ms-asf" || type == u"video/x-ms-asx" || type == u"video/x-ms-wax" ||
        type == u"audio/x-ms-wax" || type == u"video/x-ms-wvx" || type == u"application/x-ms-asx")
        return MetafileKind::Asx;
    if (type == u"application/smil" || type == u"application/smil+xml")
        return MetafileKind::Smil;
    if (type == u"audio/x-scpls" || type == u"audio/scpls" || type == u"application/pls+xml")
        return MetafileKind::Pls;
    if (type == u"audio/x-mpegurl" || type == u"audio/mpegurl" ||
        type == u"application/x-mpegurl" || type == u"application/vnd.apple.mpegurl")
        return MetafileKind::M3u;
    return MetafileKind::NotMetafile;
}

MetafileKind kindFromPath(const QString &path)
{
    // RealServer's ramgen answers any /ramgen/... path, whatever it ends in, with a RAM.
    if (path.contains(u"/ramgen/", Qt::CaseInsensitive))
        return MetafileKind::Ram;
    // QFileInfo only takes the string apart here: "/live/List.M3U8" gives "m3u8".
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"ram" || extension == u"rpm")
        return MetafileKind::Ram;
    if (extension == u"asx" || extension == u"wax" || extension == u"wvx")
        return MetafileKind::Asx;
    if (extension == u"smil" || extension == u"smi")
        return MetafileKind::Smil;
    if (extension == u"pls")
        return MetafileKind::Pls;
    if (extension == u"m3u" || extension == u"m3u8")
        return MetafileKind::M3u;
    return MetafileKind::NotMetafile;
}

// One line that is neither a comment nor an absolute address rejects the whole text, which keeps
// prose and HTML out. Text with comments alone is rejected too, as no address was found.
MetafileKind kindOfAddressList(const QString &text)
{
    static const QRegularExpression absolute(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]*://[^\s<>"]+$)"));
    bool found = false;
    bool extinf = false;
    int examined = 0;
    for (const QString &line : metafileLines(text)) {
        if (line.isEmpty())
            continue;
        if (line == u"--stop--")
            break;
        if (line.startsWith(u'#')) {
            extinf = extinf || line.startsWith(u"#EXTINF:", Qt::CaseInsensitive);
            continue;
        }
        if (!absolute.match(line).hasMatch())
            return MetafileKind::NotMetafile;
        found = true;
        // Fifty addresses are proof enough; an #EXTINF after them no longer affects the kind.
        if (++examined >= 50)
            break;
    }
    if (!found)
        return MetafileKind::NotMetafile;
    return extinf ? MetafileKind::M3u : MetafileKind::Ram;
}

ContentGuess guessContent(const QByteArray &prefix, const QString &contentType, const QUrl &address,
                          bool complete)
{
    if (prefix.isEmpty())
        return complete ? ContentGuess::Media : ContentGuess::Undecided;
    // looksLikeMedia would accept the three letters alone, and MetafileFetch would then read a
    // declared size of 0 and let an oversized tag through.
    if (prefix.startsWith("ID3") && prefix.size() < 10 && !complete)
        return ContentGuess::Undecided; // the tag's size is yet to come
    if (looksLikeMedia(prefix))
        return ContentGuess::Media;
    if (prefix.size() < 16 && !complete)
        return ContentGuess::Undecided; // not yet enough for every magic number
    const QString text = decodeMetafileText(prefix.left(SniffBytes));
    if (kindFromSignature(text) != MetafileKind::NotMetafile || startsLikeDashManifest(text))
        return ContentGuess::Metafile;
    if (kindFromContentType(contentType) != MetafileKind::NotMetafile ||
        kindFromPath(address.path()) != MetafileKind::NotMetafile)
        return ContentGuess::Metafile;
    // A short prefix with no signature or hint may still turn out to be a list, so wait until
    // SniffBytes have come or the body ends.
    if (prefix.size() < SniffBytes && !complete)
        return ContentGuess::Undecided;
    // A bare address list (its last line may be cut off when the prefix is partial).
    QString listText = text;
    // Cutting at the last line break keeps a half-received address such as "http:/" from rejecting
    // the list. With no line break nothing is left, and the answer is Media.
    if (!complete)
        listText.truncate(qMax<qsizetype>(0, listText.lastIndexOf(u'\n')));
    return kindOfAddressList(listText) != MetafileKind::NotMetafile ? ContentGuess::Metafile
                                                                    : ContentGuess::Media;
}
