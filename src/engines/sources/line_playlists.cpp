#include "clip_reference.h"
#include "metafile_formats.h"
#include "metafile_text.h"

#include <QSet>

#include <map>

namespace {

bool hasSchemePrefix(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon > 0 && !line.left(colon).contains(u'/');
}

// A scheme-less line is taken as a relative reference only when it could be one; this keeps
// the text of an error page served under a playlist's name from turning into clips.
bool couldBeRelativeReference(const QString &line)
{
    for (QChar c : line)
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'{' || c == u'}')
            return false;
    return !line.startsWith(u'[');
}

bool couldBeReference(const QString &line)
{
    return hasSchemePrefix(line) || couldBeRelativeReference(line);
}

// "KeyN=value" with the key compared without letter case; n is the number after the key.
bool numberedKey(const QString &line, QStringView key, int *number, QString *value)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= key.size())
        return false;
    const QString name = line.left(equals).trimmed();
    if (!name.startsWith(key, Qt::CaseInsensitive))
        return false;
    bool ok = false;
    *number = name.mid(key.size()).toInt(&ok);
    *value = line.mid(equals + 1).trimmed();
    return ok && *number >= 0;
}

} // namespace

QString stripRealParameters(const QString &line, QString *title)
{
    const qsizetype question = line.indexOf(u'?');
    if (question < 0)
        return line;
    static const QSet<QString> realKeys{QStringLiteral("title"),      QStringLiteral("author"),
                                        QStringLiteral("copyright"),  QStringLiteral("abstract"),
                                        QStringLiteral("screensize"), QStringLiteral("mode"),
                                        QStringLiteral("start"),      QStringLiteral("end")};
    QStringList kept;
    for (const QString &item : line.mid(question + 1).split(u'&')) {
        const QString key = item.section(u'=', 0, 0).trimmed().toLower();
        if (!realKeys.contains(key)) {
            if (!item.isEmpty())
                kept.append(item);
            continue;
        }
        if (key == u"title" && title) {
            QString value = item.section(u'=', 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            *title = simplifiedTitle(
                decodeMetafileText(QByteArray::fromPercentEncoding(value.toUtf8())));
        }
    }
    const QString address = line.left(question);
    return kept.isEmpty() ? address : address + u'?' + kept.join(u'&');
}

MetafileParse parseRam(const QString &text, const QUrl &base)
{
    ClipCollector clips;
    for (const QString &line : metafileLines(text)) {
        if (line == u"--stop--")
            break;
        if (line.isEmpty() || line.startsWith(u'#') || !couldBeReference(line))
            continue;
        QString title;
        const QString reference = stripRealParameters(line, &title);
        if (!clips.add(reference, title, base))
            break;
    }
    return clips.take(MetafileKind::Ram);
}

MetafileParse parseM3u(const QString &text, const QUrl &base)
{
    const QStringList lines = metafileLines(text);
    for (const QString &line : lines)
        if (line.startsWith(u"#EXT-X-", Qt::CaseInsensitive))
            return {}; // HLS: segments are not clips; the player streams the address itself
    ClipCollector clips;
    QString title;
    for (const QString &line : lines) {
        if (line.startsWith(u"#EXTINF:", Qt::CaseInsensitive)) {
            // #EXTINF:<seconds>[ attributes],<title>; commas inside quoted attributes don't count
            bool quoted = false;
            title.clear();
            for (qsizetype i = 8; i < line.size(); ++i) {
                if (line[i] == u'"')
                    quoted = !quoted;
                else if (line[i] == u',' && !quoted) {
                    title = simplifiedTitle(line.mid(i + 1));
                    break;
                }
            }
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (couldBeReference(line) && !clips.add(line, title, base))
            break;
        title.clear();
    }
    return clips.take(MetafileKind::M3u);
}

MetafileParse parsePls(const QString &text, const QUrl &base)
{
    struct Entry {
        QString file;
        QString title;
    };
    // Entries in the order of their numbers, whatever order and gaps the file has;
    // NumberOfEntries is not consulted.
    std::map<int, Entry> entries;
    for (const QString &line : metafileLines(text)) {
        int number = 0;
        QString value;
        if (numberedKey(line, u"file", &number, &value))
            entries[number].file = value;
        else if (numberedKey(line, u"title", &number, &value))
            entries[number].title = simplifiedTitle(value);
        // Only the lowest numbers can be kept, so the highest go once there are plenty.
        if (entries.size() > size_t(MetafileMaxClips) * 2)
            entries.erase(std::prev(entries.end()));
    }
    ClipCollector clips;
    for (const auto &[number, entry] : entries)
        if (!entry.file.isEmpty() && !clips.add(entry.file, entry.title, base))
            break;
    return clips.take(MetafileKind::Pls);
}

MetafileParse parseReference(const QString &text, const QUrl &base)
{
    // Windows Media reference files: Ref1, Ref2... name one stream by several addresses. Their
    // http addresses mean MMS over HTTP (a plain GET of one returns this same file again), so
    // each is tried as mmsh first and then as written.
    std::map<int, QString> references;
    for (const QString &line : metafileLines(text)) {
        int number = 0;
        QString value;
        if (numberedKey(line, u"ref", &number, &value) && !value.isEmpty())
            references.emplace(number, value);
        if (references.size() > size_t(MetafileMaxClips))
            references.erase(std::prev(references.end()));
    }
    QStringList candidates;
    for (const auto &[number, reference] : references) {
        if (reference.startsWith(u"http://", Qt::CaseInsensitive))
            candidates.append(QStringLiteral("mmsh://") + reference.mid(7));
        candidates.append(reference);
    }
    ClipCollector clips;
    if (!candidates.isEmpty())
        clips.add(candidates, QString(), base);
    return clips.take(MetafileKind::Reference);
}
