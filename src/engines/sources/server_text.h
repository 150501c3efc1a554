#pragma once
// Text a server sent (a stream's or a list's title, an address it named) made inert before
// anything shows it: it can neither reorder the engine's own text around it nor carry control
// characters, and it is cut on whole characters.

#include <QByteArray>
#include <QString>

// Line breaks, tabs and other whitespace become single spaces and the ends are trimmed;
// control characters, bidirectional formatting characters and unpaired surrogates go; text
// longer than longest characters (user-perceived ones, grapheme clusters) is cut to
// longest - 1 of them and an ellipsis.
QString inertText(const QString &text, qsizetype longest);

// The same for bytes of no declared encoding (an ICY StreamTitle): UTF-8 when they are valid
// UTF-8, else GB18030, as metafiles are read.
QString inertText(const QByteArray &bytes, qsizetype longest);

// Text shown inside a line of the engine's own: isolated, so that its direction cannot move
// what stands around it (U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE).
// Expects inert text; empty stays empty.
QString isolated(const QString &inert);
