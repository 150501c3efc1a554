/*
 * Builds a tree of elements from loosely written markup, keeping what it can read instead of
 * rejecting bad input. parseMarkup runs one Reader over the text: read alternates between plain
 * text and readTag, which either skips a construct or passes an element to open or a name to
 * close. These two keep m_stack, the chain of open elements, whose last entry receives text and
 * new children. Element names are stored in lower case without their namespace prefix, so lookups
 * must use that form.
 */
#include "markup_tree.h"

#include <QSet>

// Looks at direct children only. The pointer refers into children and is invalidated when that
// list changes.
const MarkupElement *MarkupElement::firstChild(const QString &tag) const
{
    for (const MarkupElement &child : children)
        if (child.name == tag)
            return &child;
    return nullptr;
}

namespace {

// Elements that never hold other elements we read; written without a closing tag often.
const QSet<QString> &emptyElements()
{
    // These are never put on the stack, so two <ref> tags in a row become siblings even when
    // neither is closed. Whatever stands between such a tag and its closing tag goes to the
    // parent, and the closing tag then matches nothing and is ignored.
    static const QSet<QString> names{
        QStringLiteral("ref"),         QStringLiteral("entryref"),
        QStringLiteral("base"),        QStringLiteral("moreinfo"),
        QStringLiteral("duration"),    QStringLiteral("starttime"),
        QStringLiteral("logo"),        QStringLiteral("param"),
        QStringLiteral("audio"),       QStringLiteral("video"),
        QStringLiteral("media"),       QStringLiteral("img"),
        QStringLiteral("meta"),        QStringLiteral("region"),
        QStringLiteral("root-layout"), QStringLiteral("anchor"),
        QStringLiteral("area"),        QStringLiteral("textstream"),
        QStringLiteral("animation"),   QStringLiteral("startmarker"),
        QStringLiteral("endmarker"),   QStringLiteral("previewduration")};
    return names;
}

// Elements that cannot contain themselves: a second one opening closes the first.
const QSet<QString> &unnestedElements()
{
    // In "<entry><title>A<entry>" the second entry closes both the open title and the first entry,
    // and so becomes the first one's sibling.
    static const QSet<QString> names{QStringLiteral("entry"), QStringLiteral("title"),
                                     QStringLiteral("author"), QStringLiteral("copyright"),
                                     QStringLiteral("abstract")};
    return names;
}

// The number of open elements below the root; m_stack holds one more for the root itself.
constexpr int MaxDepth = 64;

// Replaces the entities it knows and leaves the others as written. Names are matched with their
// letter case, so "&AMP;" stays.
QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i);
        // The distance limit keeps a bare '&' from pairing with a far-off semicolon, yet leaves
        // room for the longest plain code: in "&#x10FFFF;" it is 9.
        if (semicolon > i && semicolon - i <= 10) {
            const QStringView name = text.mid(i + 1, semicolon - i - 1);
            char32_t code = 0;
            if (name == u"amp")
                code = '&';
            else if (name == u"lt")
                code = '<';
            else if (name == u"gt")
                code = '>';
            else if (name == u"quot")
                code = '"';
            else if (name == u"apos")
                code = '\'';
            else if (name == u"nbsp")
                code = ' ';
            else if (name.startsWith(u'#')) {
                bool ok = false;
                const uint value = name.startsWith(u"#x", Qt::CaseInsensitive)
                                       ? name.mid(2).toUInt(&ok, 16)
                                       : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogates and values beyond Unicode leave code at 0, so the reference
                // stays in the text as typed.
                if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                    code = value;
            }
            if (code) {
                out += QString::fromUcs4(&code, 1);
                // Resuming after the semicolon means the output is not decoded twice: "&amp;lt;"
                // becomes "&lt;", not "<".
                i = semicolon + 1;
                continue;
            }
        }
        out += u'&'; // a bare '&', as in unescaped URLs
        ++i;
    }
    return out;
}

// Used for element and attribute names alike. readAttributes handles each of the excluded
// characters by itself, so it moves forward or returns whatever it meets.
bool isNameChar(QChar c)
{
    return !c.isSpace() && c != u'>' && c != u'/' && c != u'=' && c != u'<';
}

// Good for one read(), which moves the tree out. It must not be copied, because m_stack points at
// its own m_root, and the text must outlive it.
class Reader {
public:
    // The root stays at index 0. The loops in open and close stop above it, so m_stack.back() is
    // valid throughout reading.
    explicit Reader(const QString &text) : m_text(text) { m_stack.push_back(&m_root); }

    MarkupElement read()
    {
        while (m_pos < m_text.size()) {
            const qsizetype open = m_text.indexOf(u'<', m_pos);
            if (open < 0) {
                appendText(QStringView(m_text).mid(m_pos));
                break;
            }
            appendText(QStringView(m_text).mid(m_pos, open - m_pos));
            m_pos = open;
            // Moves m_pos forward by at least one character on each path, which is what ends this
            // loop.
            readTag();
        }
        return std::move(m_root);
    }

private:
    void appendText(QStringView text)
    {
        if (!text.isEmpty())
            m_stack.back()->text += decodeEntities(text);
    }

    // Without the terminator the rest of the text is skipped.
    void skipPast(QStringView terminator)
    {
        const qsizetype end = m_text.indexOf(terminator, m_pos);
        m_pos = end < 0 ? m_text.size() : end + terminator.size();
    }

    void readTag()
    {
        const QStringView rest = QStringView(m_text).mid(m_pos);
        if (rest.startsWith(u"<!--"))
            return skipPast(u"-->");
        if (rest.startsWith(u"<![CDATA[")) {
            // Taken before skipPast moves m_pos. In "<![CDATA[a&b]]>" at position 0, start is 9,
            // m_pos becomes 15 and end is 12, which leaves "a&b". The content is added as it
            // stands, without decoding entities.
            const qsizetype start = m_pos + 9;
            skipPast(u"]]>");
            const qsizetype end = qMin(m_pos - 3, m_text.size());
            if (end > start)
                m_stack.back()->text += QStringView(m_text).mid(start, end - start);
            return;
        }
        // Has to follow the two tests above: comments and CDATA also begin with "<!", and a '>'
        // inside them must not end them.
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?"))
            return skipPast(u">");
        const bool closing = rest.startsWith(u"</");
        qsizetype i = m_pos + (closing ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < m_text.size() && isNameChar(m_text[i]))
            ++i;
        // Covers "a < b" and "<3". Only the '<' is consumed, and what follows is read as text.
        if (i == nameStart || !m_text[nameStart].isLetter()) {
            appendText(u"<"); // a lone '<' in text
            ++m_pos;
            return;
        }
        // Both "ASX:Entry" and "entry" end up as "entry". Attribute names, in contrast, keep their
        // prefix.
        QString name = m_text.mid(nameStart, i - nameStart).toLower();
        if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
            name = name.mid(colon + 1);
        m_pos = i;
        if (closing) {
            skipPast(u">");
            return close(name);
        }
        MarkupElement element;
        element.name = name;
        const bool selfClosed = readAttributes(element);
        open(std::move(element), selfClosed);
    }

    // Reads attributes up to '>'; true when the tag ended with "/>".
    bool readAttributes(MarkupElement &element)
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                ++m_pos;
                continue;
            }
            if (c == u'>') {
                ++m_pos;
                return false;
            }
            if (c == u'/') {
                ++m_pos;
                if (m_pos < m_text.size() && m_text[m_pos] == u'>') {
                    ++m_pos;
                    return true;
                }
                // A '/' that does not end the tag is skipped.
                continue;
            }
            if (c == u'<')
                return false; // an unterminated tag; the next one starts here
            qsizetype i = m_pos;
            while (i < m_text.size() && isNameChar(m_text[i]))
                ++i;
            if (i == m_pos) {
                ++m_pos; // a stray '='
                continue;
            }
            const QString name = m_text.mid(m_pos, i - m_pos).toLower();
            m_pos = i;
            while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                ++m_pos;
            QString value;
            if (m_pos < m_text.size() && m_text[m_pos] == u'=') {
                ++m_pos;
                while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                    ++m_pos;
                value = readValue();
            }
            // The first of several equal names wins. An attribute without '=' is stored with an
            // empty value.
            if (!element.attributes.contains(name))
                element.attributes.insert(name, value);
        }
        // The text ended inside the tag; the element is still added with the attributes read so
        // far.
        return false;
    }

    QString readValue()
    {
        if (m_pos >= m_text.size())
            return {};
        const QChar quote = m_text[m_pos];
        // A quoted value may contain '>' and '<'. If its closing quote is missing, it runs to the
        // end of the text.
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = m_text.indexOf(quote, m_pos + 1);
            const qsizetype stop = end < 0 ? m_text.size() : end;
            const QString value =
                decodeEntities(QStringView(m_text).mid(m_pos + 1, stop - m_pos - 1));
            m_pos = end < 0 ? m_text.size() : end + 1;
            return value;
        }
        // An unquoted value ends only at a space or '>', so slashes belong to it, as in src=a/b.
        qsizetype i = m_pos;
        while (i < m_text.size() && !m_text[i].isSpace() && m_text[i] != u'>')
            ++i;
        const QString value = decodeEntities(QStringView(m_text).mid(m_pos, i - m_pos));
        m_pos = i;
        return value;
    }

    void open(MarkupElement element, bool selfClosed)
    {
        if (unnestedElements().contains(element.name))
            for (qsizetype i = qsizetype(m_stack.size()) - 1; i > 0; --i)
                if (m_stack[i]->name == element.name) {
                    // Drops the element of that name together with everything still open inside
                    // it.
                    m_stack.resize(i);
                    break;
                }
        const bool leaf = selfClosed || emptyElements().contains(element.name);
        // At the depth limit a new container closes the innermost one: hostile nesting stays
        // shallow enough to walk recursively, and the content is kept.
        if (!leaf && m_stack.size() > MaxDepth)
            m_stack.pop_back();
        // Fetched only now, as both steps above may have changed which element is innermost.
        MarkupElement *parent = m_stack.back();
        parent->children.push_back(std::move(element));
        // The address is taken after the push, which may move earlier siblings; none of those is
        // on the stack any more.
        if (!leaf)
            m_stack.push_back(&parent->children.back());
    }

    // In "<seq><par></seq>" the closing tag also closes par. A name that is not open is ignored,
    // so a stray closing tag does no more than vanish.
    void close(const QString &name)
    {
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i > 0; --i)
            if (m_stack[i]->name == name) {
                m_stack.resize(i);
                return;
            }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    MarkupElement m_root;
    // Pointers into the tree: only the innermost open element ever gains children, so no
    // element on the stack moves while it is there.
    std::vector<MarkupElement *> m_stack;
};

} // namespace

MarkupElement parseMarkup(const QString &text)
{
    return Reader(text).read();
}
