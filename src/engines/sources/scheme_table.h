#pragma once
// One row per scheme an engine knows: what a metafile may name, which schemes an address is
// tried as, what FFmpeg may open for it and how, and what its server's word is worth. Every
// part of the engine that asks about a scheme reads this table.

#include <QString>
#include <QStringList>
#include <QStringView>

struct SchemeRow {
    const char *scheme;
    bool http;             // fetched and examined by the engine itself (metafiles)
    QStringList openedAs;  // the schemes mpv is given for it, in order (a rollover)
    const char *protocols; // FFmpeg's protocol_whitelist for an address mpv opens as it
    const char *demuxer;   // extra demuxer options ("key=value," each)
    bool serverToldLength; // a length the server tells is the clip's (a broadcast tells none)
    int defaultPort;
    // How much FFmpeg probes an address mpv opens as it: mpv's demuxer-lavf-probe-info and
    // demuxer-lavf-analyzeduration ("0": FFmpeg's own).
    const char *probeInfo;
    const char *analyzeSeconds;
};

// The row of a scheme in any letter case; null for a scheme no engine plays, which a metafile
// may not name either (file:, data:, FFmpeg's pseudo-protocols, ...).
const SchemeRow *schemeRow(QStringView scheme);

// The scheme of an address as written ("mms" for "MMS://host/x"), in lower case.
QString schemeOf(const QString &address);

// The port a connection to an address of this scheme goes to when the address names none.
int defaultPortOf(QStringView scheme);
