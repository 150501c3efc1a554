#pragma once
// The program as it runs, in this process: the shell and its real windows, with engines made
// by the libmpv engine factory the windows use, sound going nowhere. Failures that would end
// the program are recorded instead.

#include "mpv_engine_factory.h"
#include "session_test_access.h"
#include "shell.h"

#include <QString>

#include <vector>

class PlaybackSession;

class RecordingReporter final : public FailureReporter {
public:
    void report(const Failure &failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

// Engine settings for tests: a null sound output (decoding still happens), and the timeouts
// given, so that a run stays short.
EngineSettings testEngineSettings(int connectTimeoutMs, int stallTimeoutMs);

class RadioUnderTest {
public:
    explicit RadioUnderTest(const EngineSettings &settings);

    Shell &shell() { return m_shell; }
    WindowTable &windows() { return m_shell.windows(); }
    const std::vector<Failure> &failures() const { return m_reporter.failures; }

    // Chooses the item with this key through the window's own menu bar; false when the
    // window does not exist or has no such item.
    bool choose(WindowId window, const QString &key);

    // The window's engine of this kind, or null when the window does not exist.
    MediaEngine *engine(WindowId window, EngineKind kind);

private:
    MpvEngineFactory m_factory;
    RecordingReporter m_reporter;
    Shell m_shell;
};

// What the engine's own display shows as its state: the status line's first part.
QString shownState(MediaEngine *engine);
// The line that holds the stream's title: the audio engine's title line, the video engine's
// status line.
QString shownTitleLine(MediaEngine *engine);

// Resets the C numeric locale that QApplication replaced; libmpv needs it.
void prepareForMpv();
