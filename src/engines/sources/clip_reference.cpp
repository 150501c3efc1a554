/*
 * Turns the raw references of a metafile into absolute network addresses and gathers them into
 * clips. checkReference() trims and unquotes the text, then takes one of two ways: a reference
 * with a scheme is checked as it stands, one without is resolved against the base. ClipCollector
 * runs each reference through it, sorts the results into address, fallbacks and refusals, and
 * hands over the whole by take().
 */
#include "clip_reference.h"

#include <QRegularExpression>

static bool hasControlCharacters(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

static QString unquoted(const QString &text)
{
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
        text.back() == text.front())
        return text.mid(1, text.size() - 2).trimmed();
    return text;
}

CheckedReference checkReference(const QString &reference, const QUrl &base)
{
    const QString text = unquoted(reference.trimmed());
    if (text.isEmpty())
        return {};
    const CheckedReference refused{ReferenceStatus::Refused, text};
    if (hasControlCharacters(text))
        return refused;

    // A colon before any '/', '?' or '#' makes a scheme (RFC 3986): that covers file:, data:,
    // FFmpeg's pseudo-protocols (concat:, subfile,,...:, av://) and drive letters (C:\).
    const qsizetype colon = text.indexOf(u':');
    static const QRegularExpression delimiters(QStringLiteral("[/?#]"));
    const qsizetype delimiter = text.indexOf(delimiters);
    // In a/b:c the delimiter at 1 comes before the colon at 3, so the text has no scheme and is
    // treated as relative.
    if (colon >= 0 && (delimiter < 0 || colon < delimiter)) {
        const QString scheme = text.left(colon).toLower();
        if (!isNetworkScheme(scheme))
            return refused;
        const QString address = scheme + text.mid(colon);
        const QUrl url(address, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty() || !text.mid(colon).startsWith(u"://"))
            return refused;
        return {ReferenceStatus::Accepted, address};
    }

    // Relative: only meaningful against a network base; backslashes mean a Windows path.
    if (text.contains(u'\\') || !base.isValid() || !isNetworkScheme(base.scheme()))
        return refused;
    const QUrl url = base.resolved(QUrl(text, QUrl::TolerantMode));
    // Resolving can change the host, as //other/x does, so the result is checked and not just the
    // base.
    if (!url.isValid() || url.host().isEmpty() || !isNetworkScheme(url.scheme()))
        return refused;
    return {ReferenceStatus::Accepted, url.toString()};
}

bool ClipCollector::add(const QStringList &references, const QString &title, const QUrl &base)
{
    if (full())
        return false;
    Clip clip;
    clip.title = title;
    for (const QString &reference : references) {
        const CheckedReference checked = checkReference(reference, base);
        if (checked.status == ReferenceStatus::Refused) {
            // Refusals are kept once each up to their limit, even when the clip itself ends up
            // with no address and is dropped.
            if (m_result.refused.size() < MetafileMaxRefused &&
                !m_result.refused.contains(checked.address))
                m_result.refused.append(checked.address);
        } else if (checked.status == ReferenceStatus::Accepted) {
            if (clip.address.isEmpty())
                clip.address = checked.address;
            else if (checked.address != clip.address && !clip.fallbacks.contains(checked.address))
                clip.fallbacks.append(checked.address);
        }
    }
    if (!clip.address.isEmpty())
        m_result.clips.push_back(std::move(clip));
    return !full();
}

MetafileParse ClipCollector::take(MetafileKind kind)
{
    MetafileParse result = std::move(m_result);
    result.kind = kind;
    // A moved-from result has no promised content; the reset leaves the collector empty and able
    // to gather another metafile.
    m_result = {};
    return result;
}
