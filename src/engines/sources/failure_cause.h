#pragma once
// Why a source could not be resolved or a stream could not be played: one cause per condition,
// whichever layer met it (the metafile fetch, FFmpeg, mpv, the engine's own look at the
// network), and one Chinese text per cause.

#include <QString>

enum class FailureCause {
    ConnectionRefused, // nothing listens at the server's port
    HostNotFound,      // the name does not resolve
    NoRoute,           // network or host unreachable
    TimedOut,          // no answer within the network timeout
    TooSlow,           // answers, but too slowly to finish in time
    ConnectionClosed,  // the server closed the connection before answering
    ConnectionDropped, // a stream that played broke off and could not be reopened
    TlsFailed,         // handshake or certificate
    ProxyFailed,
    AccessDenied, // HTTP/RTSP 401, 403
    NotFound,     // HTTP/RTSP 404, 410
    ServerError,  // HTTP/RTSP 5xx
    BadStatus,    // any other refusing status
    RedirectLoop,
    TooManyRedirects,
    ReplyTooLarge,   // a header, body or declared length beyond what is accepted
    UndecodableBody, // a compressed body that does not inflate
    UnsafeAddress,   // a scheme or target that must not be opened
    RefusedAddress,  // an address of a scheme that is never played (detail: the address)
    RefusedRedirect, // a redirect to a scheme that is never followed (detail: the target)
    InvalidAddress,  // a network scheme with an address that does not parse (detail: it)
    NoAddress,       // nothing was given to play
    EmptyPlaylist,
    PlaylistTooDeep,
    PlaylistLoop,
    PlaylistTooLarge,
    TooManyStreams,  // a manifest that would make the player open more streams than allowed
    ReloadsTooOften, // a live list that would be reloaded more often than twice a second
    NothingPlayable, // a source whose every clip was refused
    UnknownFormat,
    NothingToPlay, // opened, but neither sound nor picture in it
    AudioOutputFailed,
    VideoOutputFailed,
    PlayerFailed, // the player's own process crashed or was killed
    NetworkError, // a network failure none of the above names
    Unexplained,
};

// A failure as it travels from where it was met to the display: its cause, and what it names
// (an address) when the cause is about one.
struct Problem {
    FailureCause cause = FailureCause::Unexplained;
    QString detail;

    bool operator==(const Problem &) const = default;
};

// The one text the listener reads for a problem, in the engine's display and the desktop's
// sound menu alike; what it names is cut short.
QString problemText(const Problem &problem);
QString causeText(FailureCause cause);

// The cause an HTTP or RTSP status that refuses a request stands for.
FailureCause causeOfStatusCode(int status);
