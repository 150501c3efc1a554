#pragma once
// Drives one engine through the same requests the windows send (setAddress, play, skips
// followed by play) and prints one line per event; the last line says how much sound of the
// current clip was decoded.

#include "probe_options.h"
#include "wav_first_sound.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>

class MediaEngine;
class PlaybackSession;
struct PlaybackStatus;

class ProbeRun : public QObject {
    Q_OBJECT
public:
    ProbeRun(const ProbeOptions &options, MediaEngine &engine, PlaybackSession &session);

    void start();
    // Seconds heard from the first sound until the listening stopped: what the WAV file is to
    // hold (0 when nothing sounded).
    double heardSeconds() const { return m_heardSeconds; }

signals:
    void finished(int exitCode);

private:
    void print(const QString &text);
    // A load has begun to sound: without a WAV file, now; with one, once its sound is in it.
    void soundStarted();
    void lookForWavSound();
    void noteSoundStarted();
    void showStatus(const PlaybackStatus &status);
    void tick();
    // Seconds heard of the current clip so far.
    double decodedNow() const;
    // The listening is over: with a WAV file, once the file holds what was heard.
    void stopListening();
    void finish();

    // How long the file may take to hold what was heard by the end of the listening.
    static constexpr qint64 MaxFlushMs = 2000;
    // How often the WAV file is looked at while its sound is awaited: "sound started" is printed
    // within this of the first sample reaching the file.
    static constexpr int WavLookMs = 5;

    ProbeOptions m_options;
    MediaEngine &m_engine;
    PlaybackSession &m_session;
    QTextStream m_out;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    WavFirstSound m_wavSound;
    QTimer m_wavLook;         // while the WAV file's next sound is awaited
    int m_loadsSounding = 0;  // loads the engine said were sounding
    int m_wavSoundsFound = 0; // sounds found in the WAV file
    QStringList m_presses;    // "next" and "prev", in order
    qint64 m_deadlineMs = 0;
    int m_reportedSeconds = 0;
    bool m_started = false;
    bool m_done = false;
    qint64 m_firstSoundMs = -1; // by m_clock
    bool m_flushing = false;
    qint64 m_flushDeadlineMs = 0;
    double m_heardSeconds = 0; // from the first sound until the listening stopped
    QString m_lastState, m_lastTitle, m_lastPlace;
};
