/*
 * Drives the real shell as a user would and reads back what its displays show. Both choose() and
 * engine() look the window up afresh on each call and report a missing one through their result.
 * The two shown functions find the engine's concrete type by cast, and give an empty string for
 * null or another kind.
 */
#include "radio_under_test.h"

#include "audio_display.h"
#include "audio_engine.h"
#include "catalogue_window.h"
#include "video_display.h"
#include "video_engine.h"

#include <QAction>
#include <QMenuBar>

#include <clocale>

void prepareForMpv()
{
    std::setlocale(LC_NUMERIC, "C");
}

EngineSettings testEngineSettings(int connectTimeoutMs, int stallTimeoutMs)
{
    EngineSettings settings;
    settings.audioOutput = QStringLiteral("null");
    settings.connectTimeoutMs = connectTimeoutMs;
    settings.stallTimeoutMs = stallTimeoutMs;
    return settings;
}

RadioUnderTest::RadioUnderTest(const EngineSettings &settings)
    : m_factory(settings), m_shell(m_factory, m_reporter)
{
}

bool RadioUnderTest::choose(WindowId window, const QString &key)
{
    CatalogueWindow *owner = windows().window(window);
    if (!owner)
        return false;
    // Items are found by object name at any depth of the menus, not by their visible text.
    auto *action = owner->menuBar()->findChild<QAction *>(key);
    if (!action)
        return false;
    action->trigger();
    return true;
}

MediaEngine *RadioUnderTest::engine(WindowId window, EngineKind kind)
{
    CatalogueWindow *owner = windows().window(window);
    if (!owner)
        return nullptr;
    const TuningTarget target = owner->tuningTarget();
    return kind == EngineKind::VideoEngine ? target.videoEngine : target.audioEngine;
}

QString shownState(MediaEngine *engine)
{
    if (auto *audio = dynamic_cast<AudioEngine *>(engine))
        return audio->display()->stateLine();
    // Keeps what precedes the first separator: "A · B · C" gives "A", and a line without one comes
    // back whole.
    if (auto *video = dynamic_cast<VideoEngine *>(engine))
        return video->display()->statusLine().section(QStringLiteral(" · "), 0, 0);
    return {};
}

QString shownTitleLine(MediaEngine *engine)
{
    if (auto *audio = dynamic_cast<AudioEngine *>(engine))
        return audio->display()->titleLine();
    if (auto *video = dynamic_cast<VideoEngine *>(engine))
        return video->display()->statusLine();
    return {};
}
