#pragma once
// The audio engine (element RealAudio1): setAddress sets the source, play starts it, and the
// skips move within the clip list behind it.

#include "mpv_engine.h"

class AudioDisplay;
class AudioEngine;

using AudioEngineCreation = std::variant<std::unique_ptr<AudioEngine>, QString>;

class AudioEngine final : public MpvEngine {
public:
    // An engine whose element is a child of parent, or mpv's reason why none could be made
    // (see MpvPlayer::create for start).
    static AudioEngineCreation create(QWidget *parent, const EngineSettings &settings,
                                      PlayerStart start = PlayerStart::Now);

    AudioDisplay *display() const;

private:
    friend class MpvEngine;
    AudioEngine(EngineCore core, QWidget *parent);
    void takeAddress(const QString &address) override;
};
