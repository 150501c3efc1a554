/*
 * Runs a server as a child process and asks loopback ports whether something answers there.
 * start() builds the command line, giving up root where asked to, then polls the caller's
 * readiness check until it holds, the child is seen to have ended or time runs out. The stored
 * command is never altered, so start() works again after signal() has ended the child.
 */
#include "peer_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// Root outside any user namespace maps every id; root inside one maps just a few.
bool isRootOfTheMachine()
{
    // The kernel pads the columns with spaces, so they are collapsed before comparing; a namespace
    // that maps a single id reads like "0 1000 1" and does not match.
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return map.open(QIODevice::ReadOnly) &&
           map.readAll().simplified() == QByteArrayLiteral("0 0 4294967295");
}

} // namespace

PeerProcess::PeerProcess(QString name, QString program, QStringList arguments, bool unprivileged,
                         std::function<bool()> ready)
    : m_name(std::move(name)), m_program(std::move(program)), m_arguments(std::move(arguments)),
      m_unprivileged(unprivileged), m_ready(std::move(ready))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // No display: as another user it could not be opened anyway.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    m_process.setProcessEnvironment(environment);
}

PeerProcess::~PeerProcess()
{
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
        signal(SIGKILL);
    }
}

bool PeerProcess::start(int timeoutMs)
{
    QString program = m_program;
    QStringList arguments = m_arguments;
    if (m_unprivileged && geteuid() == 0) {
        // The server's program becomes an operand of the wrapper, as in "setpriv --reuid=nobody
        // ... program arguments". Both wrappers exec it in place, so processId() is still the
        // server's own and signals reach it.
        arguments.prepend(program);
        if (isRootOfTheMachine()) {
            arguments =
                QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                            QStringLiteral("--clear-groups")} +
                arguments;
            program = QStringLiteral("setpriv");
        } else {
            // Root of a user namespace: a nested one maps an ordinary id onto it.
            arguments = QStringList{QStringLiteral("--user"), QStringLiteral("--map-user=1000"),
                                    QStringLiteral("--map-group=1000")} +
                        arguments;
            program = QStringLiteral("unshare");
        }
    }
    m_error.clear();
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_name + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!isRunning()) {
            m_error = QStringLiteral("%1 ended at start (status %2)")
                          .arg(m_name)
                          .arg(m_process.exitCode());
            return false;
        }
        if (m_ready())
            return true;
        QThread::msleep(50);
    }
    // The child is left running here; signal() or the destructor ends it.
    m_error = m_name + QStringLiteral(" did not become ready");
    return false;
}

void PeerProcess::signal(int number)
{
    // processId() is 0 without a child, and kill() on pid 0 would signal the test's own process
    // group.
    if (!isRunning())
        return;
    ::kill(pid_t(m_process.processId()), number);
    if (number == SIGTERM || number == SIGKILL) {
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

QByteArray httpStatus(quint16 port, const QByteArray &path, const QByteArray &extraHeaders)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(500))
        return {};
    // Each header in extraHeaders must end with its own CRLF, since the last one here is the blank
    // line that closes the request.
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    QByteArray answer;
    // A live stream has no end to wait for, so reading stops at the first newline or after a
    // second without data; "HTTP/1.0 200 OK\r\n" gives "HTTP/1.0 200 OK".
    while (!answer.contains('\n') && socket.waitForReadyRead(1000))
        answer += socket.read(4096);
    return answer.left(answer.indexOf('\r'));
}
