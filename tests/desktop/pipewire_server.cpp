/*
 * Runs the sound daemons as child processes that share one temporary folder as runtime folder and
 * home. start() launches them in order, waits for two socket files on the way, and then has pactl
 * load the null sink. Each process goes into m_daemons, which the waits use and the destructor
 * walks backwards.
 */
#include "pipewire_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

// Runs before the members are destroyed, so the folder and the bus are still there while the
// daemons stop.
PipeWireServer::~PipeWireServer()
{
    // In the reverse order: the PulseAudio service and the session manager before pipewire.
    for (auto daemon = m_daemons.rbegin(); daemon != m_daemons.rend(); ++daemon) {
        (*daemon)->terminate();
        if (!(*daemon)->waitForFinished(3000)) {
            (*daemon)->kill();
            (*daemon)->waitForFinished(3000);
        }
    }
}

bool PipeWireServer::startDaemon(const QString &program)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    auto daemon = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    // An inherited value would name a server other than this one.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    daemon->setProcessEnvironment(environment);
    daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon->setStandardOutputFile(QProcess::nullDevice());
    daemon->start(program, {});
    const bool started = daemon->waitForStarted(5000);
    m_daemons.push_back(std::move(daemon));
    return started;
}

bool PipeWireServer::start()
{
    if (!m_dir.isValid() || !m_bus.start())
        return false;
    if (!startDaemon(QStringLiteral("pipewire")))
        return false;
    // The others connect to pipewire's socket once it is there.
    QElapsedTimer clock;
    // One clock covers both waits: if the first socket takes 4 s, at most 6 s are left for the
    // second.
    clock.start();
    const auto appears = [&](const QString &path) {
        while (!QFileInfo::exists(path) && clock.elapsed() < 10000)
            m_daemons.front()->waitForFinished(20); // returns after 20 ms while it runs
        return QFileInfo::exists(path);
    };
    if (!appears(m_dir.filePath(QStringLiteral("pipewire-0"))) ||
        !startDaemon(QStringLiteral("wireplumber")) ||
        !startDaemon(QStringLiteral("pipewire-pulse")) ||
        !appears(m_dir.filePath(QStringLiteral("pulse/native"))))
        return false;
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(pulseAddress()));
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=quiet")});
    // A pactl that cannot start or hangs fails the wait, and a module that does not load gives a
    // nonzero exit code.
    return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
}

QByteArray PipeWireServer::pulseAddress() const
{
    return "unix:" + m_dir.filePath(QStringLiteral("pulse/native")).toUtf8();
}
