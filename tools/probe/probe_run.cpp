#include "probe_run.h"

#include "media_engine.h"
#include "playback_session.h"
#include "status_text.h"
#include "wav_sound.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

ProbeRun::ProbeRun(const ProbeOptions &options, MediaEngine &engine, PlaybackSession &session)
    : m_options(options), m_engine(engine), m_session(session), m_out(stdout),
      m_wavSound(options.wavFile)
{
    for (int i = 0; i < options.next; ++i)
        m_presses << QStringLiteral("next");
    for (int i = 0; i < options.previous; ++i)
        m_presses << QStringLiteral("prev");

    connect(&session, &PlaybackSession::statusChanged, this, &ProbeRun::showStatus);
    connect(&session, &PlaybackSession::sourceResolved, this, [this](const ResolvedSource &s) {
        print(QStringLiteral("resolved %1 clip(s)").arg(s.clips.size()));
        for (size_t i = 0; i < s.clips.size(); ++i) {
            const Clip &clip = s.clips[i];
            QString line = QStringLiteral("clip %1: %2").arg(i + 1).arg(clip.address);
            if (!clip.title.isEmpty())
                line += QStringLiteral(" (%1)").arg(clip.title);
            print(line);
            for (const QString &fallback : clip.fallbacks)
                print(QStringLiteral("  fallback %1").arg(fallback));
        }
        for (const QString &refused : s.refused)
            print(QStringLiteral("refused %1").arg(refused));
    });
    connect(&session, &PlaybackSession::clipStarted, this, [this](int index, const QString &a) {
        print(QStringLiteral("current clip %1: %2").arg(index + 1).arg(a));
        m_reportedSeconds = 0;
    });
    connect(&session, &PlaybackSession::opening, this,
            [this](const QString &url) { print(QStringLiteral("open %1").arg(url)); });
    connect(&session, &PlaybackSession::soundStarted, this, &ProbeRun::soundStarted);
    connect(&session, &PlaybackSession::problem, this, [this](const Problem &problem) {
        print(QStringLiteral("error %1").arg(problemText(problem)));
    });
    connect(&session, &PlaybackSession::logged, this,
            [this](const QString &line) { print(QStringLiteral("mpv %1").arg(line)); });
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, &ProbeRun::tick);
    m_wavLook.setInterval(WavLookMs);
    connect(&m_wavLook, &QTimer::timeout, this, &ProbeRun::lookForWavSound);
}

void ProbeRun::soundStarted()
{
    if (m_options.wavFile.isEmpty())
        return noteSoundStarted();
    // The engine has handed a load's first samples to the output; what was heard is the file's
    // sound, which may have reached it first. A later load's sound is looked for after what the
    // file holds already.
    if (++m_loadsSounding <= m_wavSoundsFound)
        return;
    if (m_wavSoundsFound > 0) {
        std::fflush(nullptr);
        m_wavSound.lookFromEnd();
    }
    m_wavLook.start();
    lookForWavSound();
}

void ProbeRun::lookForWavSound()
{
    // mpv writes the WAV file through a C stream of the process: flushing every stream puts
    // what it has written into the file.
    std::fflush(nullptr);
    if (!m_wavSound.found())
        return;
    m_wavLook.stop();
    ++m_wavSoundsFound;
    noteSoundStarted();
}

void ProbeRun::noteSoundStarted()
{
    print(QStringLiteral("sound started"));
    // The listening time counts from the first sound.
    if (m_firstSoundMs < 0) {
        m_firstSoundMs = m_clock.elapsed();
        m_deadlineMs = std::max(m_deadlineMs, m_firstSoundMs + qint64(m_options.seconds * 1000));
    }
}

void ProbeRun::start()
{
    m_clock.start();
    m_deadlineMs = qint64(m_options.seconds * 1000);
    // The probe's time zero on the system's monotonic clock, to set its lines beside others.
    print(QStringLiteral("clock %1").arg(m_clock.msecsSinceReference()));
    print(QStringLiteral("address %1").arg(m_options.address));
    // The engine writes the file anew: what an earlier run left in it was never heard here.
    if (!m_options.wavFile.isEmpty())
        QFile::remove(m_options.wavFile);
    m_engine.setAddress(m_options.address);
    m_engine.play();
    m_started = true;
    m_ticker.start();
    if (!m_options.wavFile.isEmpty())
        m_wavLook.start(); // the first sound may reach the file before the engine says so
}

void ProbeRun::print(const QString &text)
{
    m_out << QString::asprintf("%7.3f ", m_clock.elapsed() / 1000.0) << text << Qt::endl;
}

void ProbeRun::showStatus(const PlaybackStatus &status)
{
    const QString state = stateText(status);
    if (state != m_lastState)
        print(QStringLiteral("state %1").arg(m_lastState = state));
    if (status.title != m_lastTitle && !status.title.isEmpty())
        print(QStringLiteral("title %1").arg(m_lastTitle = status.title));
    const QString place = clipPlaceText(status);
    if (place != m_lastPlace && !place.isEmpty())
        print(QStringLiteral("place %1").arg(m_lastPlace = place));
}

void ProbeRun::tick()
{
    if (m_done)
        return;
    std::fflush(nullptr); // what mpv has written, into the WAV file
    if (m_flushing) {
        if (readWav(m_options.wavFile).seconds() >= m_heardSeconds ||
            m_clock.elapsed() >= m_flushDeadlineMs)
            finish();
        return;
    }
    const double decoded = decodedNow();
    if (int(decoded) > m_reportedSeconds) {
        m_reportedSeconds = int(decoded);
        print(QStringLiteral("decoded %1 s").arg(m_reportedSeconds));
    }
    // Each skip waits until the clip playing has been heard for a second.
    if (!m_presses.isEmpty() && decoded >= 1.0) {
        const QString press = m_presses.takeFirst();
        print(QStringLiteral("press %1").arg(press));
        if (press == QLatin1String("next"))
            m_engine.skipNext();
        else
            m_engine.skipPrevious();
        m_engine.play();
        m_deadlineMs = m_clock.elapsed() + qint64(m_options.seconds * 1000);
    }
    const PlaybackState state = m_session.status().state;
    const bool over = state == PlaybackState::Failed || state == PlaybackState::Stopped;
    if (m_clock.elapsed() >= m_deadlineMs || (over && m_presses.isEmpty()))
        stopListening();
}

double ProbeRun::decodedNow() const
{
    // The WAV file, written at the pace of listening from the first sound, holds what was heard
    // (of every clip played, so only of the one when there were no skips).
    if (m_options.wavFile.isEmpty() || m_options.next + m_options.previous > 0)
        return m_session.decodedSeconds();
    return readWav(m_options.wavFile).seconds();
}

void ProbeRun::stopListening()
{
    if (m_options.wavFile.isEmpty() || m_firstSoundMs < 0)
        return finish();
    // Up to the deadline, which a tick may pass by a little.
    m_heardSeconds = (std::min(m_clock.elapsed(), m_deadlineMs) - m_firstSoundMs) / 1000.0;
    m_flushing = true;
    m_flushDeadlineMs = m_clock.elapsed() + MaxFlushMs;
    tick();
}

void ProbeRun::finish()
{
    m_done = true;
    m_ticker.stop();
    m_wavLook.stop();
    double decoded = decodedNow();
    if (m_flushing)
        decoded = std::min(decoded, m_heardSeconds); // the file is cut to that
    const QString clip = m_session.currentClip();
    m_out << QStringLiteral("decoded %1 s of %2")
                 .arg(std::floor(decoded * 10) / 10, 0, 'f', 1)
                 .arg(clip.isEmpty() ? m_options.address : clip)
          << Qt::endl;
    emit finished(decoded >= 1.0 ? 0 : 1);
}
