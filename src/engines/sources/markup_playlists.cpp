/*
 * Collects the clips named by ASX and SMIL documents. Each parse function has parseMarkup build a
 * tree, finds the format's root element in it and walks down from there, handing references to one
 * ClipCollector together with the base address in force at that point. The walking functions
 * return false once the collector's add does, which unwinds the whole recursion; what was gathered
 * until then is still taken as the result.
 */
#include "clip_reference.h"
#include "markup_tree.h"
#include "metafile_formats.h"
#include "metafile_text.h"

namespace {

// Searches depth first in document order, so the root is found even when other elements enclose
// it. The name must be in lower case, as the tree's names are, and the pointer is good only while
// the tree lives.
const MarkupElement *findElement(const MarkupElement &parent, const QString &name)
{
    for (const MarkupElement &child : parent.children) {
        if (child.name == name)
            return &child;
        if (const MarkupElement *found = findElement(child, name))
            return found;
    }
    return nullptr;
}

// <Base HREF> inside an ASX scope changes the base of every relative reference in it.
QUrl scopeBase(const MarkupElement &scope, const QUrl &inherited)
{
    // Only the first direct child counts, but its position does not matter: a base placed after an
    // entry still applies to that entry. An href that is not accepted leaves the inherited base in
    // force.
    const MarkupElement *base = scope.firstChild(QStringLiteral("base"));
    if (!base)
        return inherited;
    const CheckedReference checked =
        checkReference(base->attribute(QStringLiteral("href")), inherited);
    return checked.status == ReferenceStatus::Accepted ? QUrl(checked.address) : inherited;
}

QString childText(const MarkupElement &element, const QString &name)
{
    const MarkupElement *child = element.firstChild(name);
    return child ? simplifiedTitle(child->text) : QString();
}

// The base narrows on the way down, from asx to repeat to entry, each scope starting from its
// parent's. Elements not named here are skipped with their contents.
bool collectAsx(const MarkupElement &scope, const QUrl &inheritedBase, ClipCollector &clips)
{
    const QUrl base = scopeBase(scope, inheritedBase);
    for (const MarkupElement &child : scope.children) {
        if (child.name == u"entry") {
            // Several <Ref> in one entry are the same clip by other ways, tried in order.
            // <Banner> and <MoreInfo> links are pictures and web pages, never clips.
            QStringList references;
            for (const MarkupElement &ref : child.children)
                if (ref.name == u"ref")
                    references.append(ref.attribute(QStringLiteral("href")));
            if (!clips.add(references, childText(child, QStringLiteral("title")),
                           scopeBase(child, base)))
                return false;
        } else if (child.name == u"entryref") {
            // Another metafile whose entries go here; the resolver fetches it.
            if (!clips.add(child.attribute(QStringLiteral("href")), QString(), base))
                return false;
        } else if (child.name == u"repeat" || child.name == u"asx") {
            // A repeat adds its entries once; no repeat count is read.
            if (!collectAsx(child, base, clips))
                return false;
        }
    }
    return true;
}

bool isSmilMedia(const QString &name)
{
    return name == u"audio" || name == u"video" || name == u"ref" || name == u"media";
}

// Declared ahead because collectSmil and collectSmilChildren call each other.
bool collectSmil(const MarkupElement &element, const QUrl &base, ClipCollector &clips);

bool collectSmilChildren(const MarkupElement &parent, const QUrl &base, ClipCollector &clips)
{
    for (const MarkupElement &child : parent.children)
        if (!collectSmil(child, base, clips))
            return false;
    return true;
}

// True means "carry on", not "found something": ignored elements return it too.
bool collectSmil(const MarkupElement &element, const QUrl &base, ClipCollector &clips)
{
    if (isSmilMedia(element.name))
        return clips.add(element.attribute(QStringLiteral("src")),
                         simplifiedTitle(element.attribute(QStringLiteral("title"))), base);
    if (element.name == u"switch") {
        // Alternatives of one presentation: the first that yields a clip is the one played.
        for (const MarkupElement &alternative : element.children) {
            // Since the return value does not tell whether a clip was found, the count is
            // compared. With an img followed by two videos, the img leaves the count unchanged,
            // the first video that raises it ends the loop, and later ones are not visited. An
            // alternative that is a seq may add several clips.
            const qsizetype before = clips.clipCount();
            if (!collectSmil(alternative, base, clips))
                return false;
            if (clips.clipCount() > before)
                break;
        }
        return true;
    }
    if (element.name == u"par" || element.name == u"seq" || element.name == u"excl" ||
        element.name == u"a" || element.name == u"body")
        return collectSmilChildren(element, base, clips);
    // Anything else is passed over with all it contains, which keeps head out when parseSmil has
    // to walk the smil element itself.
    return true;
}

} // namespace

MetafileParse parseAsx(const QString &text, const QUrl &base)
{
    const MarkupElement document = parseMarkup(text);
    ClipCollector clips;
    // The result can be ignored, as false only means that the walk ended early.
    if (const MarkupElement *asx = findElement(document, QStringLiteral("asx")))
        collectAsx(*asx, base, clips);
    return clips.take(MetafileKind::Asx);
}

MetafileParse parseSmil(const QString &text, const QUrl &base)
{
    const MarkupElement document = parseMarkup(text);
    ClipCollector clips;
    const MarkupElement *smil = findElement(document, QStringLiteral("smil"));
    if (!smil)
        return clips.take(MetafileKind::Smil);
    // RealPlayer's SMIL names its base as <meta name="base" content="...">.
    QUrl smilBase = base;
    if (const MarkupElement *head = smil->firstChild(QStringLiteral("head")))
        for (const MarkupElement &meta : head->children)
            if (meta.name == u"meta" &&
                meta.attribute(QStringLiteral("name")).compare(u"base", Qt::CaseInsensitive) == 0) {
                // Each content is resolved against the document's own base, not an earlier meta's,
                // so the last accepted one wins.
                const CheckedReference checked =
                    checkReference(meta.attribute(QStringLiteral("content")), base);
                if (checked.status == ReferenceStatus::Accepted)
                    smilBase = QUrl(checked.address);
            }
    // Without a body element the media are looked for directly under smil.
    const MarkupElement *body = smil->firstChild(QStringLiteral("body"));
    collectSmilChildren(body ? *body : *smil, smilBase, clips);
    return clips.take(MetafileKind::Smil);
}
