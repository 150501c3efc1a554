#include "mpv_player.h"

#include "player_launch.h"
#include "player_process.h"
#include "player_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

// How often the player's memory is read while a load opens (when mpv reads lists and tags
// whole) and once it plays (its cache is bounded), and how long after a Stop it may still be
// busy before it counts as stuck (a parser mpv cannot interrupt).
constexpr int WatchIntervalMs = 50;
constexpr int PlayingWatchIntervalMs = 500;
constexpr int StopSettleMs = 50;
constexpr int StopMeasureMs = 50;
// CPU a stopped player may still spend in the measured window (clock ticks, 10 ms each).
constexpr qint64 StoppedCpuTicks = 2;
// Windows measured at most after a Stop, until one is quiet.
constexpr int StopWindows = 20;
// CPU an open may take before it counts as a runaway parse when another load replaces it: an
// open of a stream takes a few ticks, reading a list of a million entries thousands.
constexpr qint64 OpeningCpuTicks = 30;
// How long a player asked for now may take to start before it counts as unavailable.
constexpr int PlayerStartTimeoutMs = 10000;

QString playerProgram()
{
    // Beside the radio (the build tree, and the radio installed with the simulator), in the
    // package's own folder of helpers, or where the build made it (the tests).
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {here.filePath(QStringLiteral("sonfel-player")),
          here.filePath(QStringLiteral(SONFEL_PLAYER_FROM_BINDIR "/sonfel-player")),
          QStringLiteral(SONFEL_PLAYER_BUILT)})
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    return {};
}

// The memory process pid holds of its own: resident, less what is mapped from files or shared.
std::optional<qint64> ownMemory(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> pages = statm.read(256).split(' ');
    if (pages.size() < 3)
        return std::nullopt;
    return (pages[1].toLongLong() - pages[2].toLongLong()) * ::sysconf(_SC_PAGESIZE);
}

// Its CPU time, user and system, in clock ticks.
std::optional<qint64> cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(1024);
    // The fields after the command name, which may hold spaces itself: state is the first.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

std::vector<MpvPlayer *> &waitingPlayers()
{
    static std::vector<MpvPlayer *> waiting; // GUI thread only
    return waiting;
}

bool &playersMayStart()
{
    static bool may = false;
    return may;
}

} // namespace

PlayerCreation MpvPlayer::create(EngineRole role, const EngineSettings &settings, PlayerStart start)
{
    std::unique_ptr<MpvPlayer> player(new MpvPlayer(role, settings));
    if (playerProgram().isEmpty())
        return QStringLiteral("sonfel-player");
    if (start == PlayerStart::WhenLibraryOpens && !playersMayStart()) {
        player->m_waiting = true;
        waitingPlayers().push_back(player.get());
        return player;
    }
    player->startProcess();
    if (start == PlayerStart::Now) {
        // Asked for a handle now (the tools, and tests): the player's start is waited for, as
        // opening libmpv here would be, and a player that cannot start is no player.
        QElapsedTimer waited;
        waited.start();
        while (player->m_process && !player->m_ready && player->m_unavailable.isNull() &&
               waited.elapsed() < PlayerStartTimeoutMs)
            player->m_process->waitForReadyRead(50);
        if (!player->m_ready)
            return player->m_unavailable.isNull() ? QStringLiteral("sonfel-player")
                                                  : player->m_unavailable;
    }
    return player;
}

void MpvPlayer::startWaitingPlayers()
{
    playersMayStart() = true;
    for (MpvPlayer *player : std::exchange(waitingPlayers(), {})) {
        player->m_waiting = false;
        player->startProcess();
    }
}

MpvPlayer::MpvPlayer(EngineRole role, EngineSettings settings)
    : m_role(role), m_settings(std::move(settings))
{
    m_watch.setInterval(WatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &MpvPlayer::watch);
    m_stopCheck.setSingleShot(true);
    connect(&m_stopCheck, &QTimer::timeout, this, &MpvPlayer::checkStopped);
    if (role == EngineRole::Video) {
        m_pictureFd = ::memfd_create("sonfel-picture", MFD_CLOEXEC);
        if (m_pictureFd >= 0 && ::ftruncate(m_pictureFd, 2 * PictureBufferBytes) == 0) {
            void *mapped =
                ::mmap(nullptr, 2 * PictureBufferBytes, PROT_READ, MAP_SHARED, m_pictureFd, 0);
            if (mapped != MAP_FAILED)
                m_pictures = static_cast<const uchar *>(mapped);
        }
    }
}

MpvPlayer::~MpvPlayer()
{
    if (m_waiting)
        std::erase(waitingPlayers(), this);
    killProcess(Kill::Closing);
    if (m_pictures)
        ::munmap(const_cast<uchar *>(m_pictures), 2 * PictureBufferBytes);
    if (m_pictureFd >= 0)
        ::close(m_pictureFd);
}

void MpvPlayer::startProcess()
{
    m_kill = Kill::None;
    m_unopenedLoad = false;
    m_cpuAtLoad = 0;
    m_ready = false;
    m_idle = true;
    m_reader = std::make_unique<PlayerFrameReader>();
    // Forked by the zygote, which bounds its memory, makes it die with the radio and hands it
    // the picture buffers.
    m_process = new PlayerProcess(playerProgram(),
                                  QStringList{QStringLiteral("sonfel-player")} +
                                      playerArguments(m_role, m_settings, -1),
                                  m_pictures ? m_pictureFd : -1, this);
    connect(m_process, &PlayerProcess::readyRead, this, &MpvPlayer::readMessages);
    connect(m_process, &PlayerProcess::finished, this, &MpvPlayer::processEnded);
    // Asked while waiting to start: told in the order asked. Otherwise this one replaces one
    // that was killed, and is told where the last left off.
    if (m_queued.isEmpty())
        sendState();
    else
        m_process->write(std::exchange(m_queued, {}));
}

void MpvPlayer::sendState()
{
    const auto tell = [this](PlayerRequest kind, const auto &value) {
        if (value) {
            PlayerFrame out(kind);
            out << *value;
            send(out);
        }
    };
    tell(PlayerRequest::Volume, m_volume);
    tell(PlayerRequest::Muted, m_muted);
    tell(PlayerRequest::StreamName, m_streamName);
    tell(PlayerRequest::Paused, m_paused);
    tell(PlayerRequest::VideoEnabled, m_videoEnabled);
    tell(PlayerRequest::PictureSeen, m_pictureSeen);
    if (m_pictureStarted) {
        PlayerFrame start(PlayerRequest::PictureStart);
        send(start);
    }
    if (m_pictureTarget) {
        const auto &[shown, pixels, ratio] = *m_pictureTarget;
        PlayerFrame out(PlayerRequest::PictureTarget);
        out << shown << qint32(pixels.width()) << qint32(pixels.height()) << double(ratio);
        send(out);
    }
}

void MpvPlayer::send(PlayerFrame &frame)
{
    if (m_waiting)
        m_queued.append(frame.bytes());
    else if (m_process && m_kill == Kill::None)
        m_process->write(frame.bytes());
}

void MpvPlayer::killProcess(Kill why)
{
    if (!m_process)
        return;
    m_kill = why;
    m_watch.stop();
    m_stopCheck.stop();
    PlayerProcess *process = std::exchange(m_process, nullptr);
    disconnect(process, nullptr, this, nullptr);
    process->kill(); // the zygote reaps it
    process->deleteLater();
    m_ready = false;
    for (auto &[token, answer] : std::exchange(m_propertyAnswers, {}))
        answer(std::nullopt);
    if (why == Kill::Closing)
        return;
    const Kill kill = why;
    if (m_current) {
        const quint64 id = *m_current;
        endLoadUnheard();
        PlayerEnd end;
        end.reason = PlayerEndReason::Error;
        end.failedWithError = true;
        end.cause = kill == Kill::Memory ? FailureCause::ReplyTooLarge : FailureCause::PlayerFailed;
        emit ended(id, end);
    }
    startProcess(); // the next choice plays at once
}

void MpvPlayer::processEnded(int exitCode)
{
    if (!m_process)
        return;
    const bool wasReady = m_ready; // this process had started and was used
    const QString reason = QStringLiteral("sonfel-player: %1").arg(exitCode);
    m_process->deleteLater();
    m_process = nullptr;
    m_watch.stop();
    m_stopCheck.stop();
    m_ready = false;
    for (auto &[token, answer] : std::exchange(m_propertyAnswers, {}))
        answer(std::nullopt);
    if (!m_everReady) {
        if (m_unavailable.isNull()) { // it never had a handle, and never said why
            m_unavailable = reason;
            emit unavailable(reason);
        }
        return;
    }
    if (m_current) {
        const quint64 id = *m_current;
        endLoadUnheard();
        PlayerEnd end;
        end.reason = PlayerEndReason::Error;
        end.failedWithError = true;
        end.cause = FailureCause::PlayerFailed;
        emit ended(id, end);
    }
    // One that died before it could start is not started again at once (it would again):
    // the next load tries anew.
    if (wasReady)
        startProcess();
}

void MpvPlayer::endLoadUnheard()
{
    m_current.reset();
    m_opened = false;
    m_pictureGeneration.reset();
    emit pictureCurrent(false);
}

qint64 MpvPlayer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void MpvPlayer::watch()
{
    if (!m_process)
        return;
    if (ownMemory(m_process->processId()).value_or(0) > PlayerMemoryLimitBytes)
        killProcess(Kill::Memory);
}

void MpvPlayer::checkStopped()
{
    if (!m_process)
        return;
    const std::optional<qint64> ticks = cpuTicks(m_process->processId());
    if (!ticks)
        return;
    if (m_cpuAtStop < 0) {
        m_cpuAtStop = *ticks; // settled: from here it should be idle
        m_stopCheck.start(StopMeasureMs);
        return;
    }
    const qint64 spent = *ticks - m_cpuAtStop;
    if (!m_current && spent > StoppedCpuTicks) {
        killProcess(Kill::Stuck); // still parsing what was stopped
        return;
    }
    // Measured again until a quiet window is seen: on a busy machine a parser gets less of
    // the CPU, and may have used little in one window.
    if (spent > 0 && !m_current && ++m_stopWindows < StopWindows) {
        m_cpuAtStop = *ticks;
        m_stopCheck.start(StopMeasureMs);
        return;
    }
    m_cpuAtStop = -1;
}

quint64 MpvPlayer::load(const QString &url, double startSeconds)
{
    // A load that never opened (stopped or not) may be a parser mpv cannot stop: a player
    // still working hard at it is replaced, and the new load goes to a fresh one.
    bool stuck = false;
    if (m_unopenedLoad && m_process) {
        const qint64 pid = m_process->processId();
        stuck = ownMemory(pid).value_or(0) > PlayerMemoryLimitBytes / 2 ||
                cpuTicks(pid).value_or(0) - m_cpuAtLoad > OpeningCpuTicks;
    }
    if (m_current)
        endLoadUnheard(); // superseded: its end is never told
    else
        emit pictureCurrent(false);
    if (stuck)
        killProcess(Kill::Stuck);
    if (!m_process && !m_waiting)
        startProcess();
    m_stopCheck.stop();
    m_current = m_nextLoad++;
    m_opened = false;
    m_unopenedLoad = true;
    if (m_process)
        m_cpuAtLoad = cpuTicks(m_process->processId()).value_or(0);
    PlayerFrame out(PlayerRequest::Load);
    out << *m_current << url.left(MaxPlayerText) << startSeconds;
    send(out);
    m_watch.start(WatchIntervalMs);
    return *m_current;
}

void MpvPlayer::stop()
{
    const bool hadLoad = m_current.has_value();
    if (m_current)
        endLoadUnheard();
    else
        emit pictureCurrent(false);
    PlayerFrame out(PlayerRequest::Stop);
    send(out);
    if (hadLoad && m_process) {
        m_cpuAtStop = -1;
        m_stopWindows = 0;
        m_stopCheck.start(StopSettleMs);
    }
}

void MpvPlayer::setPaused(bool paused)
{
    m_paused = paused;
    PlayerFrame out(PlayerRequest::Paused);
    out << paused;
    send(out);
}

void MpvPlayer::setVolume(int percent)
{
    m_volume = percent;
    PlayerFrame out(PlayerRequest::Volume);
    out << qint32(percent);
    send(out);
}

void MpvPlayer::setMuted(bool muted)
{
    m_muted = muted;
    PlayerFrame out(PlayerRequest::Muted);
    out << muted;
    send(out);
}

void MpvPlayer::setStreamName(const QString &name)
{
    m_streamName = name.left(MaxPlayerText);
    PlayerFrame out(PlayerRequest::StreamName);
    out << *m_streamName;
    send(out);
}

void MpvPlayer::seekTo(double seconds)
{
    PlayerFrame out(PlayerRequest::Seek);
    out << seconds;
    send(out);
}

void MpvPlayer::setVideoEnabled(bool enabled)
{
    m_videoEnabled = enabled;
    PlayerFrame out(PlayerRequest::VideoEnabled);
    out << enabled;
    send(out);
}

void MpvPlayer::setPictureSeen(bool seen)
{
    m_pictureSeen = seen;
    PlayerFrame out(PlayerRequest::PictureSeen);
    out << seen;
    send(out);
}

void MpvPlayer::startPicture()
{
    if (std::exchange(m_pictureStarted, true))
        return;
    PlayerFrame out(PlayerRequest::PictureStart);
    send(out);
}

void MpvPlayer::setPictureTarget(bool shown, QSize pixels, qreal pixelRatio)
{
    m_pictureTarget = std::tuple{shown, pixels, pixelRatio};
    PlayerFrame out(PlayerRequest::PictureTarget);
    out << shown << qint32(pixels.width()) << qint32(pixels.height()) << double(pixelRatio);
    send(out);
}

void MpvPlayer::readProperty(const QString &name,
                             std::function<void(std::optional<QString>)> answer)
{
    if (!m_process) {
        answer(std::nullopt);
        return;
    }
    const quint32 token = m_nextToken++;
    m_propertyAnswers[token] = std::move(answer);
    PlayerFrame out(PlayerRequest::ReadProperty);
    out << token << name;
    send(out);
}

void MpvPlayer::readMessages()
{
    if (!m_process)
        return;
    m_reader->append(m_process->readAll());
    // Handled one by one: a signal may make a listener stop or load anew, even end the process.
    PlayerProcess *process = m_process;
    while (m_process == process) {
        const std::optional<QByteArray> body = m_reader->next();
        if (!body)
            break;
        handle(*body);
    }
    if (m_process == process && m_reader->broken())
        killProcess(Kill::Stuck); // said something no player says
}

void MpvPlayer::handle(const QByteArray &body)
{
    PlayerFrameFields in(body);
    const auto kind = PlayerMessage(in.kind());
    if (kind == PlayerMessage::Ready) {
        m_ready = m_everReady = true;
        emit attached();
        return;
    }
    if (kind == PlayerMessage::Unavailable) {
        const QString reason = in.takeText();
        if (!m_everReady) {
            m_kill = Kill::Closing; // its end is told here, not as a crash
            m_unavailable = reason;
            emit unavailable(reason);
        }
        return;
    }
    if (kind == PlayerMessage::Idle) {
        m_idle = in.take<bool>();
        return;
    }
    if (kind == PlayerMessage::MixerVolume) {
        const auto percent = in.take<qint32>();
        if (in.ok() && percent >= 0 && percent <= 1000)
            emit mixerVolumeChanged(percent);
        return;
    }
    if (kind == PlayerMessage::PictureReady) {
        emit pictureReady();
        return;
    }
    if (kind == PlayerMessage::Property) {
        const auto token = in.take<quint32>();
        const bool present = in.take<bool>();
        const QString value = in.takeText();
        if (auto answer = m_propertyAnswers.extract(token); !answer.empty() && in.ok())
            answer.mapped()(present ? std::optional(value) : std::nullopt);
        return;
    }
    if (kind == PlayerMessage::Frame) {
        const auto generation = in.take<quint64>();
        const auto buffer = in.take<quint8>();
        const auto width = in.take<qint32>();
        const QSize size(width, in.take<qint32>());
        const auto bytesPerLine = in.take<qint32>();
        const auto ratio = in.take<double>();
        if (in.ok())
            showFrame(generation, buffer, size, bytesPerLine, ratio);
        return;
    }
    // Everything else is about a load: only the current one's is heard.
    const auto load = in.take<quint64>();
    if (kind == PlayerMessage::PictureCurrent) {
        const bool current = in.take<bool>();
        const auto generation = in.take<quint64>();
        if (current && m_current && load == *m_current) {
            m_pictureGeneration = generation;
            emit pictureCurrent(true);
        }
        return;
    }
    if (!m_current || load != *m_current || !in.ok())
        return;
    switch (kind) {
    case PlayerMessage::Opened:
        m_opened = true;
        m_unopenedLoad = false;
        m_watch.setInterval(PlayingWatchIntervalMs);
        emit opened(load);
        return;
    case PlayerMessage::SoundStarted:
        emit soundStarted(load);
        return;
    case PlayerMessage::Expanded:
        endLoadUnheard();
        emit expanded(load);
        return;
    case PlayerMessage::AudioTime:
        emit audioTimeChanged(load, in.take<double>());
        return;
    case PlayerMessage::Duration:
        emit durationChanged(load, in.take<double>());
        return;
    case PlayerMessage::Seekable:
        emit seekableChanged(load, in.take<bool>());
        return;
    case PlayerMessage::LengthAtOpen: {
        const double seconds = in.take<double>();
        emit lengthAtOpen(load, seconds, in.take<bool>());
        return;
    }
    case PlayerMessage::Size:
        emit sizeChanged(load, in.take<qint64>());
        return;
    case PlayerMessage::Buffering: {
        const bool waiting = in.take<bool>();
        emit bufferingChanged(load, waiting, in.take<qint32>());
        return;
    }
    case PlayerMessage::Title:
        emit titleChanged(load, in.takeText());
        return;
    case PlayerMessage::ErrorLogged:
        emit errorLogged(load, in.takeText());
        return;
    case PlayerMessage::Ended: {
        PlayerEnd end;
        const auto reason = in.take<qint32>();
        end.failedWithError = in.take<bool>();
        const auto cause = in.take<qint32>();
        end.afterNetworkTimeout = in.take<bool>();
        if (!in.ok() || reason < 0 || reason > int(PlayerEndReason::Other) || cause < 0 ||
            cause > int(FailureCause::Unexplained))
            return;
        end.reason = PlayerEndReason(reason);
        end.cause = FailureCause(cause);
        m_current.reset();
        m_opened = false;
        m_pictureGeneration.reset();
        m_watch.stop();
        emit pictureCurrent(false);
        emit ended(load, end);
        return;
    }
    default:
        return;
    }
}

void MpvPlayer::showFrame(quint64 generation, int buffer, QSize size, int bytesPerLine,
                          double ratio)
{
    // Copied out at once, and the buffer handed back for the next frame.
    const bool fits = buffer >= 0 && buffer < 2 && size.width() > 0 && size.height() > 0 &&
                      bytesPerLine >= size.width() * 4 &&
                      qint64(bytesPerLine) * size.height() <= PictureBufferBytes;
    if (fits && m_pictures && m_pictureGeneration == generation) {
        QImage frame(m_pictures + buffer * PictureBufferBytes, size.width(), size.height(),
                     bytesPerLine, QImage::Format_RGB32);
        QImage copy = frame.copy();
        copy.setDevicePixelRatio(ratio);
        PlayerFrame release(PlayerRequest::FrameReleased);
        release << quint8(buffer);
        send(release);
        emit frameArrived(copy);
        return;
    }
    if (buffer >= 0 && buffer < 2) {
        PlayerFrame release(PlayerRequest::FrameReleased);
        release << quint8(buffer);
        send(release);
    }
}
