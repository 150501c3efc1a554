#include "player_process.h"

#include "player_zygote_client.h"

#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What one read takes at most: the rest is read when the loop comes back to it.
constexpr qsizetype ReadChunkBytes = 256 * 1024;

} // namespace

PlayerProcess::PlayerProcess(const QString &program, const QStringList &arguments, int pictureFd,
                             QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
        m_channel = ends[0];
        m_zygote = &PlayerZygote::instance(program);
        const bool asked = m_zygote->request(this, arguments, ends[1], pictureFd);
        ::close(ends[1]);
        if (asked) {
            m_readable = new QSocketNotifier(m_channel, QSocketNotifier::Read, this);
            connect(m_readable, &QSocketNotifier::activated, this, &PlayerProcess::readyRead);
            m_writable = new QSocketNotifier(m_channel, QSocketNotifier::Write, this);
            m_writable->setEnabled(false);
            connect(m_writable, &QSocketNotifier::activated, this, &PlayerProcess::flush);
            return;
        }
    }
    // No player: told as one that ended before it started.
    QTimer::singleShot(0, this, [this] { ended(-1); });
}

PlayerProcess::~PlayerProcess()
{
    kill();
    if (m_zygote)
        m_zygote->forget(this);
    if (m_channel >= 0)
        ::close(m_channel);
}

void PlayerProcess::write(const QByteArray &bytes)
{
    if (m_ended || m_channel < 0)
        return;
    m_unwritten.append(bytes);
    flush();
}

void PlayerProcess::flush()
{
    while (!m_unwritten.isEmpty()) {
        const ssize_t n = ::send(m_channel, m_unwritten.constData(), size_t(m_unwritten.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writable->setEnabled(true); // the player reads it when it can; nothing waits
            return;
        }
        if (n <= 0) {
            m_unwritten.clear(); // the player has gone
            break;
        }
        m_unwritten.remove(0, n);
    }
    if (m_writable)
        m_writable->setEnabled(false);
}

QByteArray PlayerProcess::readAll()
{
    QByteArray bytes;
    if (m_channel < 0)
        return bytes;
    char chunk[16384];
    while (bytes.size() < ReadChunkBytes) {
        const ssize_t n = ::recv(m_channel, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && m_readable)
            m_readable->setEnabled(false); // all it said has been read; its end comes apart
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    return bytes;
}

bool PlayerProcess::waitForReadyRead(int msecs)
{
    if (m_channel < 0 || m_ended || !m_zygote)
        return false;
    pollfd watched[] = {{m_channel, POLLIN, 0}, {m_zygote->socket(), POLLIN, 0}};
    if (::poll(watched, 2, msecs) <= 0)
        return false;
    if (watched[1].revents & POLLIN)
        m_zygote->readReports(); // it may have been forked, or have ended
    if (!m_ended && (watched[0].revents & (POLLIN | POLLHUP))) {
        emit readyRead();
        return true;
    }
    return false;
}

void PlayerProcess::kill()
{
    m_killAsked = true;
    if (m_pid > 0 && !m_ended)
        ::kill(pid_t(m_pid), SIGKILL);
}

void PlayerProcess::started(qint64 pid)
{
    m_pid = pid;
    if (m_killAsked)
        kill();
}

void PlayerProcess::ended(int exitCode)
{
    if (std::exchange(m_ended, true))
        return;
    // What it said before it ended is heard before its end.
    if (m_readable && m_readable->isEnabled())
        emit readyRead();
    m_unwritten.clear();
    emit finished(exitCode);
}
