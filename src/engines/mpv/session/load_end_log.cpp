/*
 * Writes the facts and the verdict of a load's end as one line of text for the session's debug
 * category.
 */
#include "load_end_log.h"

Q_LOGGING_CATEGORY(lcSession, "sonfel.session", QtInfoMsg)

namespace {

const char *endName(LoadEnd end)
{
    switch (end) {
    case LoadEnd::Finished:
        return "finished";
    case LoadEnd::Dropped:
        return "dropped";
    case LoadEnd::Failed:
        return "failed";
    case LoadEnd::Stopped:
        return "stopped";
    case LoadEnd::Expanded:
        return "expanded";
    }
    return "?";
}

} // namespace

QString describeLoadEnd(const LoadFacts &f, const LoadVerdict &verdict)
{
    // Each arg fills the lowest-numbered marker left, so the calls must keep the order of the
    // markers: the tenth, lengthAtOpen, lands in %10. Event and reason appear as their enum
    // numbers, with event 0 for PlayerEnded.
    return QStringLiteral("load end %1: event %2 reason %3 error %4 opened %5 heard %6 live %7 "
                          "duration %8 grew %9 atOpen %10 seekable %11 lastPts %12 elapsed %13 "
                          "schemeTellsLength %14 untimed %15")
        .arg(QLatin1String(endName(verdict.end)))
        .arg(int(f.event))
        .arg(int(f.reason))
        .arg(f.failedWithError)
        .arg(f.opened)
        .arg(f.heard)
        .arg(f.live)
        .arg(f.duration)
        .arg(f.lengthGrew)
        .arg(f.lengthAtOpen)
        .arg(f.seekableAtOpen)
        .arg(f.lastPts)
        .arg(f.elapsed)
        .arg(f.schemeTellsLength)
        .arg(f.untimed);
}
