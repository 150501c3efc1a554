#include "player_zygote_client.h"

#include "player_process.h"
#include "zygote_protocol.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QPointer<PlayerZygote> &current()
{
    static QPointer<PlayerZygote> zygote; // GUI thread only
    return zygote;
}

} // namespace

PlayerZygote &PlayerZygote::instance(const QString &program)
{
    if (!current())
        current() = new PlayerZygote(program);
    return *current();
}

PlayerZygote::PlayerZygote(const QString &program) : QObject(QCoreApplication::instance())
{
    int ends[2];
    if (program.isEmpty() ||
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    m_socket = ends[0];
    const int theirs = ends[1];
    m_zygote = new QProcess(this);
    m_zygote->setProcessChannelMode(QProcess::ForwardedChannels);
    m_zygote->setStandardInputFile(QProcess::nullDevice());
    m_zygote->setChildProcessModifier([theirs] {
        // Nothing of the players outlives the radio: they die with the zygote, it with the
        // radio. Its end of the socket is the one descriptor it inherits on purpose; it is
        // made blocking there, where it waits for requests.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::fcntl(theirs, F_SETFD, 0);
        ::fcntl(theirs, F_SETFL, ::fcntl(theirs, F_GETFL) & ~O_NONBLOCK);
    });
    connect(m_zygote, &QProcess::finished, this, &PlayerZygote::zygoteEnded);
    connect(m_zygote, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            zygoteEnded();
    });
    m_zygote->start(program, {QString::fromLatin1(ZygoteArgument), QString::number(theirs)});
    ::close(theirs);
    m_reports = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_reports, &QSocketNotifier::activated, this, &PlayerZygote::readReports);
}

PlayerZygote::~PlayerZygote()
{
    if (m_socket >= 0)
        ::close(m_socket); // the zygote reads its end and exits; its players die with it
    if (m_zygote && m_zygote->state() != QProcess::NotRunning) {
        disconnect(m_zygote, nullptr, this, nullptr);
        m_zygote->kill();
        m_zygote->waitForFinished(1000); // reaped: its end is at hand
    }
}

bool PlayerZygote::request(PlayerProcess *process, const QStringList &arguments, int channel,
                           int pictureFd)
{
    if (m_socket < 0)
        return false;
    if (arguments.size() != ZygoteArguments)
        return false;
    // With the environment as it is now, as a program started now would have it.
    QByteArray body;
    for (const QString &argument : arguments)
        body.append(argument.toLocal8Bit()).append('\0');
    for (char **variable = environ; *variable; ++variable)
        body.append(*variable).append('\0');
    body.chop(1);
    if (body.size() > ZygoteRequestBytes)
        return false;
    const int fds[ZygoteRequestFds] = {channel, pictureFd};
    const int count = pictureFd >= 0 ? 2 : 1;
    alignas(cmsghdr) char control[CMSG_SPACE(ZygoteRequestFds * sizeof(int))] = {};
    iovec part{body.data(), size_t(body.size())};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(rights), fds, count * sizeof(int));
    ssize_t sent;
    while ((sent = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 &&
           errno == EINTR) {
    }
    if (sent < 0)
        return false;
    m_starting.push_back(process);
    return true;
}

void PlayerZygote::forget(PlayerProcess *process)
{
    std::replace(m_starting.begin(), m_starting.end(), process,
                 static_cast<PlayerProcess *>(nullptr));
    std::erase_if(m_running, [process](const auto &entry) { return entry.second == process; });
}

void PlayerZygote::readReports()
{
    ZygoteReport report;
    while (m_socket >= 0 &&
           ::recv(m_socket, &report, sizeof report, MSG_DONTWAIT) == ssize_t(sizeof report)) {
        if (report.kind == ZygoteReportKind::Started && !m_starting.empty()) {
            PlayerProcess *process = m_starting.front();
            m_starting.pop_front();
            if (!process) {
                if (report.pid > 0)
                    ::kill(pid_t(report.pid), SIGKILL); // its engine has gone meanwhile
            } else if (report.pid <= 0) {
                process->ended(-1);
            } else {
                m_running[report.pid] = process;
                process->started(report.pid);
            }
        } else if (report.kind == ZygoteReportKind::Ended) {
            if (auto found = m_running.extract(report.pid))
                found.mapped()->ended(report.status);
        }
    }
}

void PlayerZygote::zygoteEnded()
{
    // Its players have died with it (or will, at once): each ends now, and the next player
    // asked for starts a new zygote.
    if (current() == this)
        current() = nullptr;
    if (m_reports)
        m_reports->setEnabled(false);
    std::vector<PlayerProcess *> orphans;
    for (PlayerProcess *process : m_starting)
        if (process)
            orphans.push_back(process);
    for (const auto &[pid, process] : m_running)
        orphans.push_back(process);
    m_starting.clear();
    m_running.clear();
    for (PlayerProcess *process : orphans)
        process->ended(-1);
    deleteLater();
}
