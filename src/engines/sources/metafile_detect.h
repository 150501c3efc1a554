#pragma once
// How a response is recognised as a metafile: by what its text starts with, its Content-Type,
// and the extension of its address; and how media is told apart from the first bytes.

#include "metafile.h"

// True for bytes that start like media (MP3, ASF, RealMedia, Ogg...) or hold control bytes
// that no metafile has. Needs only the first 16 bytes.
bool looksLikeMedia(const QByteArray &prefix);

// The kind named unmistakably by the text's start ("<asx", "[playlist]", "#EXTM3U"...).
MetafileKind kindFromSignature(const QString &text);
// True when the text starts as a DASH manifest does (its root element MPD): no metafile, but
// read whole all the same, for what it would make the player open.
bool startsLikeDashManifest(const QString &text);
// The kind a Content-Type or an address's path suggests; NotMetafile when they suggest none.
MetafileKind kindFromContentType(const QString &contentType);
MetafileKind kindFromPath(const QString &path);

// A bare list of absolute addresses, as a ramgen answer or a headerless M3U: Ram, M3u
// (when it has #EXTINF lines) or NotMetafile.
MetafileKind kindOfAddressList(const QString &text);

// The size an ID3v2 tag at the start of the bytes declares, header included; 0 when there is
// none. FFmpeg reads a tag whole, and keeps several copies of it, before the first frame.
qint64 declaredTagBytes(const QByteArray &prefix);
// A tag larger than this is refused: cover pictures take a few hundred kilobytes.
inline constexpr qint64 MaxTagBytes = 8 * 1024 * 1024;

enum class ContentGuess { Undecided, Media, Metafile };

// Decides from the first bytes of a response whether to read it all (a metafile) or leave it
// to the player (media). Undecided until enough has arrived; complete says nothing more will.
ContentGuess guessContent(const QByteArray &prefix, const QString &contentType, const QUrl &address,
                          bool complete);

// Bytes a guess may wait for before deciding from what it has.
inline constexpr qsizetype SniffBytes = 1024;
