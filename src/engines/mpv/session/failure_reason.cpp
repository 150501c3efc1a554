/*
 * Picks one FailureCause for a failed load: the log's text decides first, through a table of
 * patterns, and mpv's error code only when no pattern matches.
 */
#include "failure_reason.h"

#include <mpv/client.h>

#include <QRegularExpression>

#include <optional>

namespace {

struct LogPattern {
    const char *pattern;
    FailureCause cause;
};

// What FFmpeg and mpv log when a server answers badly or not at all.
constexpr LogPattern logPatterns[] = {
    {"\\b404\\b|not found", FailureCause::NotFound},
    {"\\b40[13]\\b|forbidden|unauthorized", FailureCause::AccessDenied},
    {"\\b5\\d\\d\\b", FailureCause::ServerError},
    {"connection refused", FailureCause::ConnectionRefused},
    {"resolve|name or service|no address", FailureCause::HostNotFound},
    {"timed? ?out", FailureCause::TimedOut},
    // Before the TLS pattern: FFmpeg's refusal lists the allowed protocols, tls among them.
    {"unsafe|not on whitelist", FailureCause::UnsafeAddress},
    {"certificate|tls|ssl", FailureCause::TlsFailed},
};

std::optional<FailureCause> fromLog(const QString &line)
{
    // The table's order decides, not the order of the lines: with a TLS error logged first and a
    // 404 after it, the 404 row matches first and the answer is NotFound.
    for (const LogPattern &p : logPatterns) {
        const QRegularExpression re(QString::fromLatin1(p.pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(line).hasMatch())
            return p.cause;
    }
    return {};
}

} // namespace

FailureCause classifyFailure(int mpvError, const QStringList &log)
{
    // Joined, the lines are searched as one text; an empty log matches no row and leaves the
    // choice to mpvError.
    if (const std::optional<FailureCause> logged = fromLog(log.join(QLatin1Char('\n'))))
        return *logged;
    switch (mpvError) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return FailureCause::UnknownFormat;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return FailureCause::NothingToPlay;
    case MPV_ERROR_AO_INIT_FAILED:
        return FailureCause::AudioOutputFailed;
    case MPV_ERROR_VO_INIT_FAILED:
        return FailureCause::VideoOutputFailed;
    // Also 0, mpv's code for no error.
    default:
        return FailureCause::Unexplained;
    }
}
