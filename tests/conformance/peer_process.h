#pragma once
// A server the project did not write, run as a child process on loopback: started, told
// whether it is ready, stopped by a signal and started again as it was. Servers that refuse to
// run as root (VLC, icecast2) run unprivileged: as the user nobody when the test runs as root,
// in a user namespace of their own when the test is root only inside one.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class PeerProcess {
public:
    // ready tells whether the server serves yet (asked until it does, or the start fails).
    PeerProcess(QString name, QString program, QStringList arguments, bool unprivileged,
                std::function<bool()> ready);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts it and returns once it is ready; false with the reason in error() when it is not
    // within timeoutMs.
    bool start(int timeoutMs = 15000);
    // SIGTERM or SIGKILL, then waits for it to be gone; SIGSTOP and SIGCONT just send.
    void signal(int number);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString error() const { return m_error; }
    const QString &name() const { return m_name; }

private:
    QString m_name, m_program;
    QStringList m_arguments;
    bool m_unprivileged;
    std::function<bool()> m_ready;
    QProcess m_process;
    QString m_error;
};

// True once a TCP connection to 127.0.0.1:port is taken.
bool acceptsConnections(quint16 port);
// The status line of an HTTP GET of path at 127.0.0.1:port, empty when there is no answer.
QByteArray httpStatus(quint16 port, const QByteArray &path, const QByteArray &extraHeaders = {});
