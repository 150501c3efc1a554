/*
 * Recognises an HLS list or a DASH manifest, gathers what the player would do with it, and
 * rewrites HLS lists with absolute addresses. readPlayerList picks the format; readHls and
 * readDash then pass the addresses they find to an UnsafeWatch, which remembers the first
 * unacceptable one. absoluteHlsList is a separate pass that applies the same test while it
 * rewrites, and gives up instead of reporting the address. Both HLS passes take tags apart with
 * hlsAttributes.
 */
#include "player_list.h"

#include "metafile.h"
#include "metafile_text.h"
#include "network_reach.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// One NAME=value or NAME="value" of an HLS attribute list, with where its value stands in the
// list (the quotes included); commas inside quotes belong to the value.
struct HlsAttribute {
    // A view into the list given to hlsAttributes, valid only while that text lives unchanged;
    // value is a copy.
    QStringView name;
    QString value;
    // Offsets into the list, valueEnd being one past the last character, so that absoluteHlsList
    // can replace the value in place.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
};

// Walks from one equals sign to the next. In URI="a,b",X=1 the value starts at 4 and its closing
// quote is at 8, so valueEnd is 9; the comma is looked for from 8 on, found at 9, and the next
// name starts at 10.
QList<HlsAttribute> hlsAttributes(QStringView list)
{
    QList<HlsAttribute> attributes;
    qsizetype i = 0;
    while (i < list.size()) {
        const qsizetype equals = list.indexOf(u'=', i);
        if (equals < 0)
            break;
        HlsAttribute attribute;
        attribute.name = list.mid(i, equals - i).trimmed();
        attribute.valueStart = equals + 1;
        qsizetype end = equals + 1;
        if (end < list.size() && list[end] == u'"') {
            const qsizetype close = list.indexOf(u'"', end + 1);
            // A quote that is never closed takes the rest of the list as its value, and the search
            // for a comma then finds none, which ends the loop.
            const qsizetype stop = close < 0 ? list.size() : close;
            attribute.value = list.mid(end + 1, stop - end - 1).toString();
            attribute.valueEnd = close < 0 ? list.size() : close + 1;
            end = list.indexOf(u',', stop);
        } else {
            const qsizetype comma = list.indexOf(u',', end);
            attribute.valueEnd = comma < 0 ? list.size() : comma;
            attribute.value = list.mid(end, attribute.valueEnd - end).trimmed().toString();
            end = comma;
        }
        attributes.append(attribute);
        if (end < 0)
            break;
        i = end + 1;
    }
    return attributes;
}

// The first attribute of that name wins. A missing attribute and an empty one both give an empty
// string.
QString hlsAttribute(QStringView list, QStringView name)
{
    for (const HlsAttribute &attribute : hlsAttributes(list))
        if (attribute.name.compare(name, Qt::CaseInsensitive) == 0)
            return attribute.value;
    return {};
}

// Only the length of tag is used, so the caller must have matched it at the start of line already;
// the result is a view into line.
QStringView afterTag(const QString &line, QStringView tag)
{
    return QStringView(line).mid(tag.size());
}

class UnsafeWatch {
public:
    explicit UnsafeWatch(const QUrl &base) : m_base(base) {}
    // reference: as written in the list, relative or absolute.
    void note(const QString &reference)
    {
        // Only the first unacceptable address is kept. An empty reference is skipped, so callers
        // can pass on the value of an attribute that may be absent.
        if (!m_unsafe.isEmpty() || reference.isEmpty())
            return;
        // Template variables ($Number$) are no part of where an address leads.
        QString plain = reference;
        // For example seg-$Number$.m4s is checked as seg-0.m4s.
        plain.replace(QRegularExpression(QStringLiteral("\\$[^$]*\\$")), QStringLiteral("0"));
        const QUrl target = m_base.resolved(QUrl(plain, QUrl::TolerantMode));
        // Tested after resolving, so that a relative reference takes the scheme and host of the
        // base.
        if (!isHttpScheme(target.scheme()) || leadsInward(m_base, target))
            m_unsafe = target.toString();
    }
    QString unsafe() const { return m_unsafe; }

private:
    QUrl m_base;
    QString m_unsafe;
};

std::optional<PlayerList> readHls(const QStringList &lines, const QUrl &base)
{
    PlayerList list;
    UnsafeWatch watch(base);
    // Below zero, so that a variant whose BANDWIDTH is missing or unreadable, and so counts as 0,
    // can still be chosen when there is no better one.
    double bestBandwidth = -1;
    bool variantNext = false;
    bool master = false;
    bool ended = false;
    double target = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"#EXT-X-STREAM-INF:", Qt::CaseInsensitive)) {
            master = true;
            const QString bandwidth =
                hlsAttribute(afterTag(line, u"#EXT-X-STREAM-INF:"), u"BANDWIDTH");
            const double value = bandwidth.toDouble();
            // Strictly greater, so the first of equal variants stays. With 800000, 2000000 and
            // 1200000 the flag is true, true, false, and the second address is the one left in
            // list.variant.
            variantNext = value > bestBandwidth;
            if (variantNext)
                bestBandwidth = value;
        } else if (line.startsWith(u"#EXT-X-TARGETDURATION:", Qt::CaseInsensitive)) {
            target = afterTag(line, u"#EXT-X-TARGETDURATION:").trimmed().toDouble();
        } else if (line.startsWith(u"#EXT-X-ENDLIST", Qt::CaseInsensitive)) {
            ended = true;
        } else if (line.startsWith(u'#')) {
            // Keys, initialisation sections and renditions name addresses of their own.
            const qsizetype colon = line.indexOf(u':');
            if (colon > 0)
                watch.note(hlsAttribute(QStringView(line).mid(colon + 1), u"URI"));
        } else {
            // Every address line is checked, those of variants not chosen included.
            watch.note(line);
            if (variantNext)
                list.variant = base.resolved(QUrl(line, QUrl::TolerantMode)).toString();
            // A stream tag speaks only for the next address line.
            variantNext = false;
        }
    }
    list.unsafe = watch.unsafe();
    // Stream tags with no address chosen after them leave variant empty, and the list is then
    // treated as a media list.
    if (master && !list.variant.isEmpty()) {
        list.kind = PlayerList::Kind::HlsMaster;
        return list;
    }
    // FFmpeg reloads a live list once the last segment's length has passed, then every half
    // target duration for as long as nothing new is listed: that pace is the server's to set,
    // while new segments come no faster than they play.
    list.kind = PlayerList::Kind::HlsMedia;
    list.live = !ended;
    // A target of 6 gives 3 seconds; a missing or unreadable one leaves 0, which is below
    // MinReloadSeconds.
    if (list.live)
        list.reloadSeconds = target / 2;
    return list;
}

std::optional<PlayerList> readDash(const QString &text, const QUrl &base)
{
    PlayerList list;
    list.kind = PlayerList::Kind::Dash;
    UnsafeWatch watch(base);
    QXmlStreamReader xml(text);
    // atEnd() is also true after an XML error, so a malformed manifest yields what was read up to
    // that point.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"MPD")
            list.live = xml.attributes().value(QLatin1String("type")) == u"dynamic";
        if (name == u"Representation")
            ++list.representations;
        for (const char *attribute : {"media", "initialization", "sourceURL", "href", "index"})
            watch.note(xml.attributes().value(QLatin1String(attribute)).toString());
        // Must come after the attributes are read: readElementText moves the reader on to the
        // closing tag.
        if (name == u"BaseURL" || name == u"Location")
            watch.note(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
    }
    list.unsafe = watch.unsafe();
    return list;
}

} // namespace

std::optional<PlayerList> readPlayerList(const QString &text, const QUrl &base)
{
    const QStringList lines = metafileLines(text);
    if (!lines.isEmpty() && lines.first().startsWith(u"#EXTM3U", Qt::CaseInsensitive)) {
        // A plain M3U playlist may start with #EXTM3U too; a line starting with #EXT-X- is what
        // marks it as HLS.
        for (const QString &line : lines)
            if (line.startsWith(u"#EXT-X-", Qt::CaseInsensitive))
                return readHls(lines, base);
        return {};
    }
    if (text.contains(u"<MPD", Qt::CaseInsensitive)) // as FFmpeg finds a manifest
        return readDash(text, base);
    return {};
}

std::optional<QString> absoluteHlsList(const QString &text, const QUrl &base)
{
    bool safe = true;
    const auto absolute = [&base, &safe](QStringView reference) {
        const QUrl target = base.resolved(QUrl(reference.toString(), QUrl::TolerantMode));
        if (!isHttpScheme(target.scheme()) || leadsInward(base, target))
            safe = false;
        // Fully encoded, so that no raw space, quote or non-ASCII character ends up in the written
        // line.
        return target.toString(QUrl::FullyEncoded);
    };
    QString out;
    for (const QString &line : metafileLines(text)) {
        if (line.isEmpty())
            continue;
        // Edits go to a copy, because the attribute names found below are views into line.
        QString written = line;
        if (!line.startsWith(u'#')) {
            written = absolute(line);
        } else if (const qsizetype colon = line.indexOf(u':'); colon > 0) {
            // Every URI attribute of a tag, from the last so that the places before stay.
            const QList<HlsAttribute> attributes = hlsAttributes(QStringView(line).mid(colon + 1));
            // Offsets count from after the colon. In #EXT-X-KEY:METHOD=AES-128,URI="k.key" the
            // colon is at 10 and the value spans 19 to 26, so 7 characters from 30 on are
            // replaced, quotes included.
            for (auto it = attributes.crbegin(); it != attributes.crend(); ++it)
                if (it->name.compare(u"URI", Qt::CaseInsensitive) == 0)
                    written.replace(colon + 1 + it->valueStart, it->valueEnd - it->valueStart,
                                    u'"' + absolute(it->value) + u'"');
        }
        // One unacceptable address voids the whole list, not just its line.
        if (!safe)
            return {};
        out += written + u'\n';
    }
    return out;
}
