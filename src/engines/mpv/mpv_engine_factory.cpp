#include "mpv_engine_factory.h"

#include "audio_engine.h"
#include "video_engine.h"

MpvEngineFactory::MpvEngineFactory(EngineSettings settings) : m_settings(std::move(settings)) {}

EngineCreation MpvEngineFactory::create(EngineKind kind, QWidget *parent)
{
    const auto made = [](auto creation) -> EngineCreation {
        if (auto *reason = std::get_if<QString>(&creation))
            return Failure{EngineCreationFailure,
                           QStringLiteral("无法创建播放器部件（%1）").arg(*reason)};
        return std::unique_ptr<MediaEngine>(std::move(std::get<0>(creation)));
    };
    if (kind == EngineKind::VideoEngine)
        return made(VideoEngine::create(parent, m_settings));
    return made(AudioEngine::create(parent, m_settings));
}

EngineFactory &mpvEngineFactory()
{
    static MpvEngineFactory factory;
    return factory;
}
