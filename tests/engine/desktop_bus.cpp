/*
 * Runs real daemons as child processes and points this process's environment at them once they are
 * ready. The relay accepts bus clients on a socket of its own and either stores their bytes or
 * pipes them both ways to the upstream socket. It lives on a worker thread, and the outer class
 * reaches its state by blocking calls onto that thread, which serve in place of a lock. A start
 * must succeed before clients connect, since it sets the environment as its last step.
 */
#include "desktop_bus.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace EngineTest {

namespace {

// Asks first and kills after three seconds; the last wait collects a killed process and returns at
// once if it has already ended.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

} // namespace

// The body runs before the members are destroyed, so the daemon ends before m_dir removes the
// folder holding its socket.
PrivateSessionBus::~PrivateSessionBus()
{
    end(m_daemon);
}

bool PrivateSessionBus::start()
{
    if (!m_dir.isValid())
        return false;
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=%1/bus").arg(m_dir.path())});
    if (!m_daemon.waitForStarted(5000))
        return false;
    // The printed address is the sign that the bus listens. The wait fails after five silent
    // seconds or when the daemon exits, and the empty line read then counts as failure.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    const QByteArray address = m_daemon.readLine().trimmed();
    if (address.isEmpty()) {
        qWarning() << "dbus-daemon:" << m_daemon.readAllStandardError();
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

class HeldSessionBus::Relay : public QObject {
public:
    bool listen(const QString &upstream);
    int open() const;
    void letGo();

    bool m_held = true;
    int m_taken = 0;

private:
    struct Peer {
        QPointer<QLocalSocket> client;
        QPointer<QLocalSocket> bus;
        QByteArray held;
    };
    void take();
    void forward(Peer &peer);

    QTemporaryDir m_dir;
    QLocalServer m_server{this}; // a child, so that it moves to the relay's thread
    QString m_upstream;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

// Runs call on the relay's thread and blocks until its result is in, so it may capture locals by
// reference. Needs a relay whose thread runs its event loop, a caller on another thread, and a
// call that returns a value, as result cannot be void.
template <typename Call> auto HeldSessionBus::onRelay(Call call) const
{
    decltype(call()) result;
    QMetaObject::invokeMethod(
        m_relay, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

HeldSessionBus::~HeldSessionBus()
{
    // Sockets must be destroyed on the thread they live on, and the queued delete needs that
    // thread's event loop, so quit comes after it.
    if (m_relay)
        QMetaObject::invokeMethod(
            m_relay, [this] { delete m_relay; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool HeldSessionBus::start(const QString &upstream)
{
    m_thread.start();
    // Without a parent, as moveToThread refuses an object that has one.
    m_relay = new Relay;
    m_relay->moveToThread(&m_thread);
    return onRelay([&] { return m_relay->listen(upstream); });
}

int HeldSessionBus::taken() const
{
    return onRelay([this] { return m_relay->m_taken; });
}

int HeldSessionBus::open() const
{
    return onRelay([this] { return m_relay->open(); });
}

void HeldSessionBus::letGo()
{
    onRelay([this] {
        m_relay->letGo();
        return true;
    });
}

void HeldSessionBus::hold()
{
    onRelay([this] { return m_relay->m_held = true; });
}

bool HeldSessionBus::Relay::listen(const QString &upstream)
{
    m_upstream = upstream;
    const QString path = m_dir.filePath(QStringLiteral("held"));
    if (!m_dir.isValid() || !m_server.listen(path))
        return false;
    connect(&m_server, &QLocalServer::newConnection, this, &Relay::take);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.toUtf8());
    return true;
}

int HeldSessionBus::Relay::open() const
{
    // Peers stay in the list after their client goes, so closed and deleted ones are filtered out
    // here.
    return int(std::count_if(m_peers.cbegin(), m_peers.cend(), [](const auto &peer) {
        return peer->client && peer->client->state() == QLocalSocket::ConnectedState;
    }));
}

void HeldSessionBus::Relay::take()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        ++m_taken;
        auto peer = std::make_unique<Peer>();
        peer->client = client;
        // The vector moves its pointers as it grows, but the Peer itself stays put, so the lambda
        // can keep this address.
        Peer *held = peer.get();
        connect(client, &QLocalSocket::readyRead, this, [this, held] {
            // A peer that has its bus is tested first, so hold() leaves forwarded connections
            // flowing. When neither case applies, the bytes stay in the socket for forward to
            // read.
            if (held->bus)
                held->bus->write(held->client->readAll());
            else if (m_held)
                held->held += held->client->readAll();
        });
        m_peers.push_back(std::move(peer));
        if (!m_held)
            forward(*held);
    }
}

void HeldSessionBus::Relay::letGo()
{
    m_held = false;
    for (const auto &peer : m_peers)
        if (peer->client && !peer->bus)
            forward(*peer);
}

void HeldSessionBus::Relay::forward(Peer &peer)
{
    if (m_upstream.isEmpty()) {
        peer.client->close();
        return;
    }
    peer.bus = new QLocalSocket(this);
    QLocalSocket *client = peer.client;
    QLocalSocket *bus = peer.bus;
    connect(bus, &QLocalSocket::readyRead, client,
            [client, bus] { client->write(bus->readAll()); });
    connect(bus, &QLocalSocket::disconnected, client, &QLocalSocket::close);
    connect(client, &QLocalSocket::disconnected, bus, &QLocalSocket::close);
    bus->connectToServer(m_upstream);
    bus->waitForConnected(5000); // a local socket: at once
    // Stored bytes go first, then those still unread: with AB held and C in the socket, the bus
    // gets ABC.
    bus->write(peer.held + client->readAll());
}

PrivateSoundServer::~PrivateSoundServer()
{
    end(m_daemon);
}

bool PrivateSoundServer::start()
{
    if (!m_dir.isValid())
        return false;
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
         QStringLiteral("--log-level=error"), QStringLiteral("-L"),
         QStringLiteral("module-null-sink sink_name=quiet"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
    if (!m_daemon.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The socket file marks readiness. The loop also ends when the daemon dies or ten seconds
    // pass, hence the second check below.
    while (!QFileInfo::exists(socket) && m_daemon.state() == QProcess::Running &&
           clock.elapsed() < 10000)
        m_daemon.waitForFinished(20); // returns after 20 ms while it still runs
    if (!QFileInfo::exists(socket))
        return false;
    qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    return true;
}

QString PrivateSoundServer::sinkInputs() const
{
    // pactl inherits PULSE_SERVER from this process, so start() must have succeeded first.
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

QString PrivateSoundServer::sinkInputsAsked() const
{
    // pacmd finds the server by its runtime folder.
    QProcess pacmd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    pacmd.setProcessEnvironment(environment);
    pacmd.start(QStringLiteral("pacmd"), {QStringLiteral("list-sink-inputs")});
    pacmd.waitForFinished(5000);
    return QString::fromUtf8(pacmd.readAllStandardOutput());
}

} // namespace EngineTest
