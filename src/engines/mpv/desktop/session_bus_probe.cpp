/*
 * Finds the session bus's address and tries it with a plain non-blocking socket, before libdbus is
 * let near it. The trial connects, sends the opening of the authentication and waits for one
 * complete line, all under a single deadline, then closes the socket. What the line says does not
 * matter, only that it came. Where the trial cannot be made, the answer is true and the decision
 * is left to libdbus.
 */
#include "session_bus_probe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The answer to the greeting is one short line; a longer one is not a bus's.
constexpr qsizetype LongestAnswer = 512;

// The socket's name and whether it is abstract, from "unix:path=…" or "unix:abstract=…".
bool unixSocketName(const QByteArray &address, QByteArray *name, bool *abstract)
{
    if (!address.startsWith("unix:"))
        return false;
    // From "unix:path=/run/user/1000/bus,guid=ab" this takes /run/user/1000/bus. Percent-decoding
    // comes after the split, so an escaped comma stays part of the name.
    for (const QByteArray &pair : address.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        if (equals > 0 && (key == "path" || key == "abstract")) {
            *name = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
            *abstract = key == "abstract";
            return !name->isEmpty();
        }
    }
    return false;
}

bool waitFor(int socket, short events, const QDeadlineTimer &deadline)
{
    pollfd watched{socket, events, 0};
    // Once the deadline has passed this is 0, one look without waiting; a negative timeout would
    // make poll wait without end.
    const int remaining = int(qMax<qint64>(0, deadline.remainingTime()));
    return poll(&watched, 1, remaining) == 1 && (watched.revents & events);
}

bool connectWithin(int socket, const QByteArray &name, bool abstract,
                   const QDeadlineTimer &deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, which the zeroed address already holds, as it does
    // the terminator of a path.
    const qsizetype offset = abstract ? 1 : 0;
    if (offset + name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    // The length counts the terminator for a path but not for an abstract name, where each byte
    // counted belongs to the name.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset + name.size()) +
                                  (abstract ? 0 : 1));
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return true;
    if ((errno != EINPROGRESS && errno != EAGAIN) || !waitFor(socket, POLLOUT, deadline))
        return false;
    // A writable socket says only that the attempt is over; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Sends the greeting libdbus opens with and waits for the bus's first line.
bool greets(int socket, const QDeadlineTimer &deadline)
{
    // The protocol starts with a zero byte, which a string literal would end at. The user id goes
    // as the hex of its decimal digits: 1000 becomes 31303030.
    const QByteArray greeting =
        QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(getuid()).toHex() + "\r\n";
    // MSG_NOSIGNAL turns a peer that has hung up into an error here instead of a SIGPIPE that
    // would end the process.
    if (send(socket, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) !=
        greeting.size())
        return false;
    QByteArray answer;
    // The line may come in pieces, so reading goes on until its end is seen, the limit is reached,
    // the peer closes or time runs out.
    while (!answer.contains("\r\n") && answer.size() < LongestAnswer) {
        if (!waitFor(socket, POLLIN, deadline))
            return false;
        char chunk[128];
        const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        answer.append(chunk, qsizetype(got));
    }
    return answer.contains("\r\n");
}

} // namespace

QByteArray sessionBusAddress()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The variable may list several addresses separated by semicolons; the first is used.
    if (!address.isEmpty())
        return address.split(';').first();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus")))
        return {};
    return "unix:path=" + runtime + "/bus";
}

bool sessionBusAnswers(int timeoutMs)
{
    const QByteArray address = sessionBusAddress();
    if (address.isEmpty())
        return false;
    QByteArray name;
    bool abstract = false;
    if (!unixSocketName(address, &name, &abstract))
        return true;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return true;
    // Shared by both steps: if connecting takes 1 s of 5, the greeting has 4 left.
    const QDeadlineTimer deadline(timeoutMs);
    const bool answers =
        connectWithin(socket, name, abstract, deadline) && greets(socket, deadline);
    ::close(socket);
    return answers;
}
