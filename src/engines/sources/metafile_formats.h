#pragma once
// The readers of each metafile format, given decoded text; used by parseMetafile.

#include "metafile.h"

MetafileParse parseRam(const QString &text, const QUrl &base);
MetafileParse parseM3u(const QString &text, const QUrl &base); // NotMetafile for HLS
MetafileParse parsePls(const QString &text, const QUrl &base);
MetafileParse parseReference(const QString &text, const QUrl &base);
MetafileParse parseAsx(const QString &text, const QUrl &base);
MetafileParse parseSmil(const QString &text, const QUrl &base);

// Splits the RealPlayer parameters (title, author, copyright, abstract, screensize, mode,
// start, end) off a RAM line's query; other query items stay. The title is returned in title.
QString stripRealParameters(const QString &line, QString *title);
