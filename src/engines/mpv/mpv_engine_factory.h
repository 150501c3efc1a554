#pragma once
// Makes the libmpv-backed engines. A handle that mpv cannot create or start is reported as a
// failure, so the window that needed the engine cannot be created either.

#include "engine_factory.h"
#include "engine_settings.h"
#include "library_precheck.h"
#include "mpv_engine.h"
#include "mpv_player.h"

class MpvEngineFactory final : public EngineFactory {
public:
    // With PlayerStart::WhenLibraryOpens, engines made before libmpv is open come without their
    // players; libmpv is opened on a worker thread once the program has painted its first
    // window (so it needs a program that paints one), and a player that cannot be made then is
    // reported as a late failure. A libmpv the dynamic loader cannot open (LibraryPrecheck,
    // started here) fails the engine's creation at once.
    explicit MpvEngineFactory(EngineSettings settings = {}, PlayerStart start = PlayerStart::Now);
    EngineCreation create(EngineKind kind, QWidget *parent) override;

private:
    void openLibraryAfterFirstPaint();

    EngineSettings m_settings;
    PlayerStart m_start;
    bool m_watchingForPaint = false;
    std::unique_ptr<LibraryPrecheck> m_precheck;
};

// An engine of either kind whose element is a child of parent, or mpv's reason why none could
// be made: what the radio's factory, sonfel-probe and sonfel-check all make.
std::variant<std::unique_ptr<MpvEngine>, QString>
makeMpvEngine(EngineKind kind, QWidget *parent, const EngineSettings &settings,
              PlayerStart start = PlayerStart::Now);

// The number of the failure reported when an engine cannot be created.
inline constexpr int EngineCreationFailure = 429;

// A factory whose players start at once: sound to the system's own output.
EngineFactory &mpvEngineFactory();
