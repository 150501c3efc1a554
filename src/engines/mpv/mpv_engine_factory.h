#pragma once
// Makes the libmpv-backed engines. A handle that mpv cannot create or start is reported as a
// failure, so the window that needed the engine cannot be created either.

#include "engine_factory.h"
#include "engine_settings.h"

class MpvEngineFactory final : public EngineFactory {
public:
    explicit MpvEngineFactory(EngineSettings settings = {});
    EngineCreation create(EngineKind kind, QWidget *parent) override;

private:
    EngineSettings m_settings;
};

// The number of the failure reported when an engine cannot be created.
inline constexpr int EngineCreationFailure = 429;

// The factory the program uses: sound to the system's own output.
EngineFactory &mpvEngineFactory();
