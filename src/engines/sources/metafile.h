#pragma once
// Turns the bytes of a playlist or metafile into its clip list. A pure function: no I/O.

#include "player_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

enum class MetafileKind { NotMetafile, Ram, Asx, Smil, Pls, M3u, Reference };

struct Clip {
    QString address; // absolute, resolved against the metafile's own address
    QString title;   // where the metafile names one
    // Further addresses to try in order when this one cannot be opened (several <Ref> in one
    // ASX entry).
    QStringList fallbacks;
    // How many lists lie above it once resolved (the chosen address itself is at 0): a list
    // found behind it later goes only as deep as the rest of the nesting allows.
    int level = 0;
    // The resolver read its first bytes and found media: nobody need look again.
    bool examined = false;
    // An HLS media list, read and within bounds: the player reads it through the engine's relay,
    // which checks every read of it as the first.
    bool hlsMedia = false;
};

struct MetafileParse {
    MetafileKind kind = MetafileKind::NotMetafile;
    std::vector<Clip> clips;
    QStringList refused; // references whose scheme is not a network one, left out of clips
    // An HLS list or DASH manifest, which the player streams: a master list is one clip, its
    // chosen variant; a media list or manifest is no metafile, and these are its facts.
    std::optional<PlayerList> player;
};

// Limits that keep a hostile metafile from costing more than a moment.
inline constexpr qsizetype MetafileMaxBytes = 1024 * 1024;
inline constexpr int MetafileMaxClips = 1000;
inline constexpr int MetafileMaxRefused = 100;

// contentType is the response's Content-Type (may be empty); base is the metafile's address.
// Only the first MetafileMaxBytes are looked at, and at most MetafileMaxClips clips kept.
MetafileParse parseMetafile(const QByteArray &bytes, const QString &contentType, const QUrl &base);

// True for the schemes a stream may use: http, https, rtsp, mms, mmsh, mmst, pnm.
bool isNetworkScheme(const QString &scheme);
// True for http and https, in any letter case: the schemes whose addresses are fetched.
bool isHttpScheme(const QString &scheme);
