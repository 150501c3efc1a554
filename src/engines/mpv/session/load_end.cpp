#include "load_end.h"

#include <cmath>

namespace {

LoadVerdict failed(FailureCause cause, bool askServer = false)
{
    return {LoadEnd::Failed, cause, askServer};
}

LoadVerdict endOfFile(const LoadFacts &facts)
{
    if (facts.untimed)
        return {LoadEnd::Finished};
    // A finite clip that stops well short of its end was cut off, not finished. A length that
    // grew is what mpv had cached of a broadcast, however seekable it called that cache.
    const bool atEnd = !facts.heard || facts.elapsed >= facts.duration - EndToleranceSeconds;
    if (!isBroadcast(facts) && !facts.lengthGrew && atEnd)
        return {LoadEnd::Finished};
    // A song over RTSP or MMS cannot seek, so it counts as live; yet there a length told at the
    // open is the server's own word (RTSP's range in its description, the MMS file header; a
    // broadcast tells none), and stopping at it it has ended. Over HTTP a looped file's header
    // may tell a length the stream plays on past. A length that grew is what mpv had cached of a
    // broadcast: at a clean end it equals what was heard, and the broadcast is reopened.
    const bool atItsLength = facts.heard && lengthIsServersWord(facts) &&
                             std::abs(facts.lastPts - facts.duration) <= EndToleranceSeconds;
    if (atItsLength)
        return {LoadEnd::Finished};
    return {LoadEnd::Dropped};
}

} // namespace

bool lengthIsServersWord(const LoadFacts &facts)
{
    return facts.schemeTellsLength && facts.seekableAtOpen && facts.lengthAtOpen > 0 &&
           facts.duration > 0 &&
           std::abs(facts.duration - facts.lengthAtOpen) <= EndToleranceSeconds;
}

bool isBroadcast(const LoadFacts &facts)
{
    // Over RTSP and MMS only the server's word makes an end: mpv's seekability and growing
    // duration there are of its cache.
    if (facts.schemeTellsLength)
        return !lengthIsServersWord(facts);
    return facts.live;
}

LoadVerdict decideLoadEnd(const LoadFacts &facts)
{
    switch (facts.event) {
    case LoadEvent::Expanded:
        return {LoadEnd::Expanded};
    case LoadEvent::RedirectedTooOften: // the log tells a loop from a chain without end
        return failed(facts.logged == FailureCause::RedirectLoop ? FailureCause::RedirectLoop
                                                                 : FailureCause::TooManyRedirects);
    case LoadEvent::ConnectTimedOut:
        return failed(FailureCause::TimedOut);
    case LoadEvent::Stalled:
        return facts.heard ? LoadVerdict{LoadEnd::Dropped} : failed(FailureCause::TimedOut);
    case LoadEvent::PlayerEnded:
        break;
    }
    if (facts.reason == PlayerEndReason::Stopped)
        return {LoadEnd::Stopped};
    // Written to a file, a short clip can be decoded whole before mpv reports any time.
    const bool endedUnheard =
        facts.reason == PlayerEndReason::EndOfFile && facts.opened && !facts.failedWithError;
    if (!facts.heard && !endedUnheard) {
        // FFmpeg gives up on a server that never answers with no more than a generic error,
        // once its own timeout has run: an open that failed that late timed out.
        if (!facts.opened && facts.openedLate)
            return failed(FailureCause::TimedOut);
        const bool ask =
            facts.logged == FailureCause::Unexplained && (facts.overHttp || !facts.opened);
        return failed(facts.logged, ask);
    }
    if (facts.reason == PlayerEndReason::EndOfFile)
        return endOfFile(facts);
    // The player was killed at its memory bound: the stream made it grow past anything a
    // station needs, and would again at every reopen.
    if (facts.logged == FailureCause::ReplyTooLarge)
        return failed(FailureCause::ReplyTooLarge);
    return {LoadEnd::Dropped};
}
