#pragma once
// Drives one engine through the same requests the windows send (setAddress, play, skips
// followed by play) and prints one line per event; the last line says how much sound of the
// current clip was decoded.

#include "probe_options.h"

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

signals:
    void finished(int exitCode);

private:
    void print(const QString &text);
    void showStatus(const PlaybackStatus &status);
    void tick();
    void finish();

    ProbeOptions m_options;
    MediaEngine &m_engine;
    PlaybackSession &m_session;
    QTextStream m_out;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    QStringList m_presses; // "next" and "prev", in order
    qint64 m_deadlineMs = 0;
    int m_reportedSeconds = 0;
    bool m_started = false;
    bool m_done = false;
    QString m_lastState, m_lastTitle, m_lastPlace;
};
