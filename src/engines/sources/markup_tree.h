#pragma once
// A forgiving reader for the markup of ASX and SMIL files as servers wrote them: tags and
// attributes in any letter case, unquoted attributes, bare '&', unclosed elements.

#include <QHash>
#include <QString>

#include <vector>

struct MarkupElement {
    QString name;                       // lower case, namespace prefix dropped
    QHash<QString, QString> attributes; // lower-case names, entities decoded
    QString text;                       // character data directly inside
    std::vector<MarkupElement> children;

    QString attribute(const QString &key) const { return attributes.value(key); }
    const MarkupElement *firstChild(const QString &tag) const;
};

// The document as the children of a nameless root element. Never fails: whatever cannot be
// read as markup is text.
MarkupElement parseMarkup(const QString &text);
