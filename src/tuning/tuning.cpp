/*
 * Tuning is a list of steps that can each fail, chosen by the window that asked; the first failure
 * ends the list and is returned. The steps are lambdas holding references to locals, which is
 * sound because runSteps() finishes before its caller returns.
 */
#include "tuning.h"

#include <functional>
#include <initializer_list>

namespace {

using Step = std::function<Outcome()>;

// Runs the steps in order and stops at the first failure; nothing before it is undone.
Outcome runSteps(std::initializer_list<Step> steps)
{
    for (const Step &step : steps)
        if (Outcome failure = step())
            return failure;
    return {};
}

} // namespace

Outcome tune(const TuningTarget &target, const CatalogueEntry &entry)
{
    const bool video = entry.engine == EngineKind::VideoEngine;
    MediaEngine *engine = video ? target.videoEngine : target.audioEngine;
    const QString address = composeAddress(entry.address);
    const auto setAddress = [&] { return engine->setAddress(address); };
    const auto play = [&] { return engine->play(); };
    const auto writeLabel = [&] {
        // An entry without text passes an empty string, so the previous entry's name is not kept.
        return target.label->setText(entry.nowPlayingText.value_or(QString()));
    };

    switch (target.window) {
    case WindowId::RadioWindow: {
        // Both engines are set every time: a video entry gives true and false, an audio entry
        // false and true.
        const auto showVideo = [&] { return target.videoEngine->setVisible(video); };
        const auto showAudio = [&] { return target.audioEngine->setVisible(!video); };
        if (video)
            return runSteps({showVideo, showAudio, setAddress, writeLabel});
        // The label comes last, so a failed play() leaves it unwritten.
        return runSteps({showVideo, showAudio, setAddress, play, writeLabel});
    }
    case WindowId::VideoWindow:
        return runSteps({setAddress});
    case WindowId::AlbumWindow:
        return runSteps({setAddress, play, writeLabel});
    }
    Q_UNREACHABLE();
}

Outcome nextClip(const TuningTarget &album)
{
    // play() is not called when the skip fails.
    return runSteps(
        {[&] { return album.audioEngine->skipNext(); }, [&] { return album.audioEngine->play(); }});
}

Outcome previousClip(const TuningTarget &album)
{
    return runSteps({[&] { return album.audioEngine->skipPrevious(); },
                     [&] { return album.audioEngine->play(); }});
}
