#include "player_zygote.h"

#include "mpv_player.h"
#include "player_sandbox.h"
#include "zygote_protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void report(int socket, ZygoteReportKind kind, std::int64_t pid, std::int32_t status)
{
    const ZygoteReport out{kind, status, pid};
    while (::send(socket, &out, sizeof out, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// The player's side of a fork: its channel becomes its standard input and output, and it dies
// with the zygote (which dies with the radio).
[[noreturn]] void becomePlayer(int socket, int childEnds, const sigset_t &before, pid_t zygote,
                               int channel, std::vector<std::string> arguments,
                               const std::function<int(int, char **)> &player)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != zygote)
        ::_exit(1);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(childEnds);
    ::close(socket);
    ::dup2(channel, STDIN_FILENO);
    ::dup2(channel, STDOUT_FILENO);
    ::close(channel);
    // Its memory is bounded even before the radio watches it. AddressSanitizer's own mappings
    // exceed any such limit at once (its allocator's mmap fails): built with it, the radio's
    // watch of the player's memory is the only bound.
#ifndef __SANITIZE_ADDRESS__
    const rlimit data{rlim_t(PlayerDataLimitBytes), rlim_t(PlayerDataLimitBytes)};
    ::setrlimit(RLIMIT_DATA, &data);
#endif
    // The radio's environment as it was when it asked; the strings live as long as the player.
    ::clearenv();
    for (size_t i = ZygoteArguments; i < arguments.size(); ++i)
        ::putenv(arguments[i].data());
    confineToPlayerFiles(arguments[3]); // the WAV file it writes, if any
    std::vector<char *> argv;
    for (size_t i = 0; i < size_t(ZygoteArguments); ++i)
        argv.push_back(arguments[i].data());
    argv.push_back(nullptr);
    ::_exit(player(ZygoteArguments, argv.data()));
}

// Reaps every player that has ended and tells the radio how.
void reap(int socket)
{
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        report(socket, ZygoteReportKind::Ended, pid, code);
    }
}

} // namespace

int runZygote(int socket, const std::function<int(int, char **)> &player)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t children, before;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, &before);
    const int childEnds = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (childEnds < 0)
        return 1;
    const pid_t zygote = ::getpid();
    std::vector<char> body(ZygoteRequestBytes);
    for (;;) {
        pollfd watched[] = {{socket, POLLIN, 0}, {childEnds, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (watched[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childEnds, &info, sizeof info) == sizeof info) {
            }
            reap(socket);
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        alignas(cmsghdr) char control[CMSG_SPACE(ZygoteRequestFds * sizeof(int))];
        iovec part{body.data(), body.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0; // the radio has gone: its players go with this process
        std::vector<int> fds;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.push_back(fd);
            }
        }
        // The arguments, with the picture buffers' number as this process received them.
        std::vector<std::string> arguments;
        for (size_t start = 0; start < size_t(n);) {
            const size_t end =
                std::find(body.begin() + start, body.begin() + n, '\0') - body.begin();
            arguments.emplace_back(body.data() + start, end - start);
            start = end + 1;
        }
        const bool complete = (fds.size() == 1 || fds.size() == 2) &&
                              arguments.size() >= ZygoteArguments &&
                              !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
        if (complete)
            arguments[ZygoteArguments - 1] = fds.size() == 2 ? std::to_string(fds[1]) : "-1";
        const pid_t pid = complete ? ::fork() : -1;
        if (pid == 0)
            becomePlayer(socket, childEnds, before, zygote, fds[0], std::move(arguments), player);
        const int failure = pid < 0 ? (complete ? errno : EINVAL) : 0;
        for (int fd : fds)
            ::close(fd);
        report(socket, ZygoteReportKind::Started, pid < 0 ? -1 : pid, failure);
    }
}
