#pragma once
// Text of a metafile as servers really send it: any byte-order mark, UTF-8 or undeclared GBK,
// and CR, LF or CR/LF line ends.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Decodes by byte-order mark, then an XML encoding declaration, then UTF-8 when the bytes
// are valid UTF-8, else GB18030 (a superset of GBK, the usual undeclared Chinese encoding).
QString decodeMetafileText(const QByteArray &bytes);

// Splits on CR/LF, CR or LF; lines are trimmed.
QStringList metafileLines(const QString &text);

// Whitespace runs become one space, and the ends are trimmed (titles from markup).
QString simplifiedTitle(const QString &text);
