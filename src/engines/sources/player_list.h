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
    // A live HLS media list (no end): how often FFmpeg would reload it, in seconds.
    bool live = false;
    double reloadSeconds = 0;
};

// A list the player streams should give it no more than these.
inline constexpr int kMaxDashRepresentations = 8;
inline constexpr double kMinReloadSeconds = 1.0;

// The HLS list or DASH manifest in text served from base; nothing for any other text.
std::optional<PlayerList> readPlayerList(const QString &text, const QUrl &base);
