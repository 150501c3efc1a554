#pragma once
// Lists the player streams itself, HLS lists and DASH manifests, read by the engine before the
// player is given them: FFmpeg opens every variant of an HLS master list and every
// representation of a DASH manifest at once, and reloads a live HLS list as often as it says.
// What the engine learns here bounds what the player opens.

#include <QString>
#include <QUrl>

#include <optional>

struct PlayerList {
    enum class Kind { HlsMaster, HlsMedia, Dash };
    Kind kind = Kind::HlsMedia;
    // HLS master list: the one variant the player is handed (the highest bandwidth, as a
    // player picking by bandwidth opens), absolute.
    QString variant;
    // DASH: the representations the player would open together.
    int representations = 0;
    // The first address it names that the player must not be led to: one nearer than the list
    // itself (see leadsInward), or of a scheme other than http(s).
    QString unsafe;
    // A live HLS media list (no end), or a DASH manifest of type "dynamic"; for HLS, how often
    // FFmpeg would reload it while nothing new is listed, in seconds.
    bool live = false;
    double reloadSeconds = 0;
};

// A list the player streams should give it no more than these.
inline constexpr int MaxDashRepresentations = 8;
// Twice a second: a list's target duration is a whole number of seconds, and at the shortest
// (1 s) FFmpeg reloads every half second while nothing new is listed. Only a target of 0 goes
// faster, about 18 reloads a second for as long as it plays.
inline constexpr double MinReloadSeconds = 0.5;

// The HLS list or DASH manifest in text served from base; nothing for any other text.
std::optional<PlayerList> readPlayerList(const QString &text, const QUrl &base);

// The HLS media list in text, served from base, as the player is handed it from another address:
// every address it names (segments, keys, maps) made absolute, so that none resolves against
// where the player reads the list. Nothing when one of them is of another scheme than http(s)
// or leads nearer than base.
std::optional<QString> absoluteHlsList(const QString &text, const QUrl &base);
