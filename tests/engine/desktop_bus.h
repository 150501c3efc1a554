#pragma once
// A private session bus and a private PulseAudio server for tests, each a real daemon started
// in a temporary folder and ended with the test; the process's environment points at them.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace EngineTest {

class PrivateSessionBus {
public:
    ~PrivateSessionBus();
    // Starts dbus-daemon and sets DBUS_SESSION_BUS_ADDRESS; false when it would not start.
    bool start();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

class PrivateSoundServer {
public:
    ~PrivateSoundServer();
    // Starts pulseaudio with a null sink on a unix socket and sets PULSE_SERVER.
    bool start();
    // What pactl says of the sound server's playback streams.
    QString sinkInputs() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace EngineTest
