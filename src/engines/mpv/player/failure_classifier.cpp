#include "failure_classifier.h"

#include "player_facts.h"
#include "rtsp_redirect_notice.h"

#include <mpv/client.h>

#include <QRegularExpression>

#include <vector>

namespace {

// One line as mpv hands it over: "module: text", where FFmpeg's text starts with the name of
// the component that logged it ("tcp: Connection to ... failed: Connection refused").
struct LogLine {
    QString module;    // "ffmpeg", "ffmpeg/demuxer", "stream", "cplayer", "ao/pulse", ...
    QString component; // FFmpeg's "tcp", "http", "tls", "rtsp", ...; empty for mpv's own lines
    QString message;

    bool fromFfmpeg() const { return module == u"ffmpeg" || module.startsWith(u"ffmpeg/"); }
};

LogLine split(const QString &line)
{
    LogLine parts;
    const qsizetype colon = line.indexOf(u": ");
    if (colon < 0) {
        parts.message = line;
        return parts;
    }
    parts.module = line.left(colon);
    parts.message = line.mid(colon + 2);
    if (parts.fromFfmpeg()) {
        static const QRegularExpression component(QStringLiteral("^([A-Za-z0-9_]+): "));
        if (const QRegularExpressionMatch m = component.match(parts.message); m.hasMatch()) {
            parts.component = m.captured(1);
            parts.message = parts.message.mid(m.capturedLength());
        }
    }
    return parts;
}

// The texts of strerror(3), gai_strerror(3) and av_strerror that FFmpeg ends its lines with.
struct ErrorText {
    const char *text;
    FailureCause cause;
};
constexpr ErrorText errorTexts[] = {
    {"Connection refused", FailureCause::ConnectionRefused},
    {"Connection timed out", FailureCause::TimedOut},
    {"No route to host", FailureCause::NoRoute},
    {"Network is unreachable", FailureCause::NoRoute},
    {"Connection reset by peer", FailureCause::ConnectionClosed},
    {"Broken pipe", FailureCause::ConnectionClosed},
    {"End of file", FailureCause::ConnectionClosed},
    {"Name or service not known", FailureCause::HostNotFound},
    {"Temporary failure in name resolution", FailureCause::HostNotFound},
    {"No address associated with hostname", FailureCause::HostNotFound},
    {"Server returned 400 Bad Request", FailureCause::BadStatus},
    {"Server returned 401 Unauthorized (authorization failed)", FailureCause::AccessDenied},
    {"Server returned 403 Forbidden (access denied)", FailureCause::AccessDenied},
    {"Server returned 404 Not Found", FailureCause::NotFound},
    {"Server returned 4XX Client Error, but not one of 40{0,1,3,4}", FailureCause::BadStatus},
    {"Server returned 5XX Server Error reply", FailureCause::ServerError},
};

// Unexplained stands for "this line explains nothing" throughout.
FailureCause fromErrorText(const QString &text, FailureCause otherwise)
{
    for (const ErrorText &known : errorTexts)
        if (text == QLatin1String(known.text))
            return known.cause;
    return otherwise;
}

// How a rule reads what its pattern captured.
enum class Read { Fixed, Status, ErrorText };

struct FfmpegRule {
    const char *component; // nullptr: any component
    const char *pattern;   // on the message; addresses inside it are skipped, never read
    Read read;
    FailureCause cause; // Fixed: the cause; ErrorText: the cause of a tail not in the table
};
// In order: the first rule that matches a line decides what the line says.
constexpr FfmpegRule ffmpegRules[] = {
    {nullptr, "^Failed to resolve hostname .+: .+$", Read::Fixed, FailureCause::HostNotFound},
    {nullptr, "^Protocol '[^']*' not on whitelist '[^']*'!$", Read::Fixed,
     FailureCause::UnsafeAddress},
    {nullptr, "^Protocol '[^']*' on blacklist '[^']*'!$", Read::Fixed, FailureCause::UnsafeAddress},
    {nullptr, "^URL .+ is not in allowed_segment_extensions$", Read::Fixed,
     FailureCause::UnsafeAddress},
    {"concat", "^Unsafe file name '.*'$", Read::Fixed, FailureCause::UnsafeAddress},
    {nullptr, "^HTTP error (\\d{3})\\b", Read::Status, FailureCause::BadStatus},
    {"tls", "^IO error: (.+)$", Read::ErrorText, FailureCause::TlsFailed},
    {"tls", "", Read::Fixed, FailureCause::TlsFailed}, // the handshake or the certificate
    {nullptr, "^Connection to .+ failed: (.+)$", Read::ErrorText, FailureCause::NetworkError},
    // RTSP's refusal: "method DESCRIBE failed: 404 Not Found".
    {nullptr, "^.+ failed: (\\d{3})\\b", Read::Status, FailureCause::BadStatus},
    {nullptr, "^.+ failed: (.+)$", Read::ErrorText, FailureCause::Unexplained},
};

FailureCause fromFfmpeg(const LogLine &line)
{
    struct Compiled {
        const FfmpegRule *rule;
        QRegularExpression pattern;
    };
    static const std::vector<Compiled> rules = [] {
        std::vector<Compiled> compiled;
        for (const FfmpegRule &rule : ffmpegRules)
            compiled.push_back({&rule, QRegularExpression(QLatin1String(rule.pattern))});
        return compiled;
    }();
    for (const Compiled &compiled : rules) {
        const FfmpegRule &rule = *compiled.rule;
        if (rule.component && line.component != QLatin1String(rule.component))
            continue;
        const QRegularExpressionMatch m = compiled.pattern.match(line.message);
        if (!m.hasMatch())
            continue;
        switch (rule.read) {
        case Read::Fixed:
            return rule.cause;
        case Read::Status:
            return causeOfStatusCode(m.captured(1).toInt());
        case Read::ErrorText:
            return fromErrorText(m.captured(1), rule.cause);
        }
    }
    return FailureCause::Unexplained;
}

// mpv's own verdicts, word for word.
struct MpvVerdict {
    const char *module;
    const char *message;
    FailureCause cause;
};
constexpr MpvVerdict mpvVerdicts[] = {
    {"stream", "Refusing to load potentially unsafe URL from a playlist.",
     FailureCause::UnsafeAddress},
    {"cplayer", "Could not open/initialize audio device -> no sound.",
     FailureCause::AudioOutputFailed},
    {"cplayer", "Error opening/initializing the selected video_out (--vo) device.",
     FailureCause::VideoOutputFailed},
};

FailureCause fromMpv(const LogLine &line)
{
    for (const MpvVerdict &verdict : mpvVerdicts)
        if (line.module == QLatin1String(verdict.module) &&
            line.message == QLatin1String(verdict.message))
            return verdict.cause;
    return FailureCause::Unexplained;
}

// mpv reports every failure of a demuxer that opens its own connection (RTSP) as an unknown
// format; this line tells such an open failure from a stream whose format none recognised.
bool demuxerOpenFailed(const LogLine &line)
{
    return line.module == u"lavf" && line.message == u"avformat_open_input() failed";
}

FailureCause fromMpvError(int error, bool openFailed)
{
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return openFailed ? FailureCause::Unexplained : FailureCause::UnknownFormat;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return FailureCause::NothingToPlay;
    case MPV_ERROR_AO_INIT_FAILED:
        return FailureCause::AudioOutputFailed;
    case MPV_ERROR_VO_INIT_FAILED:
        return FailureCause::VideoOutputFailed;
    default:
        return FailureCause::Unexplained;
    }
}

QString redirectTargetOf(const QString &line)
{
    const qsizetype colon = line.indexOf(u": ");
    if (colon < 0)
        return {};
    return QString::fromUtf8(
        rtspRedirectTarget(line.left(colon).toUtf8(), line.mid(colon + 2).toUtf8()));
}

} // namespace

bool isRtspRedirect(const QString &line)
{
    return !redirectTargetOf(line).isEmpty();
}

FailureCause classifyFailure(int mpvError, const QStringList &log)
{
    FailureCause ffmpegSaid = FailureCause::Unexplained;
    FailureCause mpvSaid = FailureCause::Unexplained;
    bool openFailed = false;
    QStringList redirectedTo;
    for (const QString &text : log) {
        const LogLine line = split(text);
        if (const QString target = redirectTargetOf(text); !target.isEmpty()) {
            // Whatever went before was about the server the open has left.
            ffmpegSaid = redirectedTo.contains(target)             ? FailureCause::RedirectLoop
                         : redirectedTo.size() >= MaxRtspRedirects ? FailureCause::TooManyRedirects
                                                                   : FailureCause::Unexplained;
            redirectedTo.append(target);
        } else if (line.fromFfmpeg()) {
            if (const FailureCause cause = fromFfmpeg(line); cause != FailureCause::Unexplained)
                ffmpegSaid = cause;
        } else if (const FailureCause cause = fromMpv(line); cause != FailureCause::Unexplained) {
            mpvSaid = cause;
        } else {
            openFailed = openFailed || demuxerOpenFailed(line);
        }
    }
    // FFmpeg names what the server or network did; mpv's verdicts come after its own fallbacks
    // (an HLS playlist that failed is read once more as a plain list, whose entries it refuses).
    if (ffmpegSaid != FailureCause::Unexplained)
        return ffmpegSaid;
    if (mpvSaid != FailureCause::Unexplained)
        return mpvSaid;
    return fromMpvError(mpvError, openFailed);
}
