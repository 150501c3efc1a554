#pragma once
// A private session bus and a private PulseAudio server for tests, each a real daemon started
// in a temporary folder and ended with the test; the process's environment points at them.

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

namespace EngineTest {

class PrivateSessionBus {
public:
    ~PrivateSessionBus();
    // Starts dbus-daemon and sets DBUS_SESSION_BUS_ADDRESS; false when it would not start.
    bool start();
    QString socketPath() const { return m_dir.filePath(QStringLiteral("bus")); }
    QString address() const { return QStringLiteral("unix:path=") + socketPath(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// A session bus that takes connections, reads them and answers nothing, as a stopped bus
// daemon does, until let go: then every connection goes on to the real bus behind it, or is
// closed when there is none. It runs on a thread of its own, since Qt's accessibility bridge
// waits on the GUI thread for the bus. libdbus reads the session bus's address once per
// process: start this before anything connects to it.
class HeldSessionBus {
public:
    ~HeldSessionBus();
    // Listens and sets DBUS_SESSION_BUS_ADDRESS; upstream is a bus daemon's socket, or empty.
    bool start(const QString &upstream = {});
    // Connections taken so far, and those still open.
    int taken() const;
    int open() const;
    void letGo();
    // Holds connections taken from now on.
    void hold();

private:
    class Relay;
    template <typename Call> auto onRelay(Call call) const;

    QThread m_thread;
    Relay *m_relay = nullptr;
};

class PrivateSoundServer {
public:
    ~PrivateSoundServer();
    // Starts pulseaudio with a null sink on a unix socket and sets PULSE_SERVER.
    bool start();
    // What pactl says of the sound server's playback streams.
    QString sinkInputs() const;
    // What the server's own command line says of them, the latency each asked for among it.
    QString sinkInputsAsked() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace EngineTest
