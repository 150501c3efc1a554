#include "desktop_bus.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

namespace EngineTest {

namespace {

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
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

} // namespace EngineTest
