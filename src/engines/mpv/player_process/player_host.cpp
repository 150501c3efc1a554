/*
 * Carries the engine's requests to a LocalPlayer, and what the player signals back to the engine
 * as frames on the channel. Bytes from the standard input gather in m_unread; readRequests() cuts
 * whole frames from them and handle() turns each into a call. The other way, the slots made in
 * connectPlayer() put the engine's load number in place of the player's and send. Pictures are
 * drawn on a second thread, but frameDrawn() copies them here into one of two shared buffers,
 * which stays busy until the engine releases it.
 */
#include "player_host.h"

#include "mpv_library.h"
#include "picture_renderer.h"
#include "player_protocol.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <unistd.h>

PlayerHost::PlayerHost(std::unique_ptr<LocalPlayer> player, int channel, uchar *pictures)
    : m_player(std::move(player)), m_channel(channel), m_pictures(pictures),
      m_requests(STDIN_FILENO, QSocketNotifier::Read)
{
    m_pictureThread.setObjectName(QStringLiteral("picture"));
    connect(&m_requests, &QSocketNotifier::activated, this, &PlayerHost::readRequests);
    connectPlayer();
    // Sent last, when requests are watched and the player's signals are connected.
    PlayerFrame ready(PlayerMessage::Ready);
    send(ready);
}

PlayerHost::~PlayerHost()
{
    // The thread is started only together with a renderer, so without one there is nothing to
    // stop.
    if (m_renderer) {
        // The render context goes before the handle, on the renderer's thread.
        QMetaObject::invokeMethod(
            m_renderer.get(), [renderer = m_renderer.get()] { renderer->finish(); },
            Qt::BlockingQueuedConnection);
        // The blocking call has returned, so the render context is gone; the thread must stop
        // before the renderer is destroyed from this one.
        m_pictureThread.quit();
        m_pictureThread.wait();
    }
}

void PlayerHost::send(PlayerFrame &frame)
{
    // The channel is a pipe the engine drains as it comes; a full pipe waits here, in this
    // process, never in the engine's.
    const QByteArray bytes = frame.bytes();
    // write() may take only part of the frame, so the loop goes on from where it stopped; a frame
    // cut short would shift the start of all that follow.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_channel, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            QCoreApplication::exit(0); // the engine has gone
            return;
        }
        written += n;
    }
}

void PlayerHost::readRequests()
{
    char chunk[16384];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // Nothing was taken, so the notifier fires again for the same bytes. In the same way one read
    // per activation is enough.
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        m_requests.setEnabled(false);
        QCoreApplication::exit(0); // the engine closed the channel
        return;
    }
    m_unread.append(chunk, n);
    // A read can end inside a frame or hold several. The four length bytes do not count
    // themselves: a length of 9 needs 13 bytes here, and with only 10 the frame waits for the next
    // read.
    while (m_unread.size() >= 4) {
        quint32 length;
        std::memcpy(&length, m_unread.constData(), 4);
        // Nothing but the length marks where the next frame starts, so after an impossible one the
        // stream cannot be picked up again and the process ends with status 1.
        if (length == 0 || length > MaxPlayerFrame) {
            QCoreApplication::exit(1);
            return;
        }
        if (m_unread.size() < qsizetype(4 + length))
            return;
        handle(m_unread.mid(4, length));
        m_unread.remove(0, 4 + length);
    }
}

void PlayerHost::handle(const QByteArray &body)
{
    PlayerFrameFields in(body);
    LocalPlayer &player = *m_player;
    switch (PlayerRequest(in.kind())) {
    case PlayerRequest::Load: {
        const auto id = in.take<quint64>();
        const QString url = in.takeText();
        const auto start = in.take<double>();
        // The engine and the player number loads separately; this pair links the two numbers for
        // the signals that follow.
        m_engineLoad = id;
        m_ownLoad = 0; // what the player tells while it starts the load is of no load yet
        m_ownLoad = player.load(url, start);
        return;
    }
    case PlayerRequest::Stop:
        // Cleared before stop(), so that what the player tells while stopping belongs to no load.
        m_ownLoad = m_engineLoad = 0;
        player.stop();
        return;
    case PlayerRequest::Paused:
        player.setPaused(in.take<bool>());
        return;
    case PlayerRequest::Volume:
        player.setVolume(in.take<qint32>());
        return;
    case PlayerRequest::Muted:
        player.setMuted(in.take<bool>());
        return;
    case PlayerRequest::StreamName:
        player.setStreamName(in.takeText());
        return;
    case PlayerRequest::Seek:
        player.seekTo(in.take<double>());
        return;
    case PlayerRequest::VideoEnabled:
        player.setVideoEnabled(in.take<bool>());
        return;
    case PlayerRequest::PictureSeen:
        player.setPictureSeen(in.take<bool>());
        return;
    case PlayerRequest::PictureStart:
        startPicture();
        return;
    case PlayerRequest::PictureTarget: {
        const bool shown = in.take<bool>();
        // Taken in a statement of its own: the order in which a call's arguments are evaluated is
        // not fixed, and width must be read before height.
        const auto width = in.take<qint32>();
        const QSize pixels(width, in.take<qint32>());
        const double ratio = in.take<double>();
        // A target that comes before the renderer exists is dropped, not kept for it.
        if (m_renderer)
            QMetaObject::invokeMethod(m_renderer.get(),
                                      [renderer = m_renderer.get(), shown, pixels, ratio] {
                                          renderer->setTarget(shown, pixels, ratio);
                                      });
        return;
    }
    case PlayerRequest::FrameReleased: {
        const auto buffer = in.take<quint8>();
        // The number comes from the channel, so it is checked before it indexes the two flags.
        if (buffer < 2)
            m_bufferBusy[buffer] = false;
        return;
    }
    case PlayerRequest::ReadProperty: {
        const auto token = in.take<quint32>();
        readProperty(token, in.takeText());
        return;
    }
    }
}

void PlayerHost::connectPlayer()
{
    LocalPlayer *p = m_player.get();
    // Makes a slot for one kind of message. The load is translated when the signal arrives, not
    // when it is connected; 0 means the engine has no such load now, and nothing is sent.
    const auto tell = [this](PlayerMessage kind) {
        return [this, kind](quint64 load) {
            if (const quint64 id = engineLoad(load)) {
                PlayerFrame out(kind);
                out << id;
                send(out);
            }
        };
    };
    connect(p, &LocalPlayer::opened, this, tell(PlayerMessage::Opened));
    connect(p, &LocalPlayer::soundStarted, this, tell(PlayerMessage::SoundStarted));
    connect(p, &LocalPlayer::expanded, this, tell(PlayerMessage::Expanded));
    const auto tellValue = [this](PlayerMessage kind) {
        // The value is written with the type the signal gives it, so changing a signal's argument
        // type changes the frame the engine has to read.
        return [this, kind](quint64 load, auto value) {
            if (const quint64 id = engineLoad(load)) {
                PlayerFrame out(kind);
                out << id << value;
                send(out);
            }
        };
    };
    connect(p, &LocalPlayer::audioTimeChanged, this, tellValue(PlayerMessage::AudioTime));
    connect(p, &LocalPlayer::durationChanged, this, tellValue(PlayerMessage::Duration));
    connect(p, &LocalPlayer::seekableChanged, this, tellValue(PlayerMessage::Seekable));
    connect(p, &LocalPlayer::lengthAtOpen, this,
            [this](quint64 load, double seconds, bool seekable) {
                if (const quint64 id = engineLoad(load)) {
                    PlayerFrame out(PlayerMessage::LengthAtOpen);
                    out << id << seconds << seekable;
                    send(out);
                }
            });
    connect(p, &LocalPlayer::sizeChanged, this, tellValue(PlayerMessage::Size));
    const auto tellText = [this](PlayerMessage kind) {
        return [this, kind](quint64 load, const QString &text) {
            if (const quint64 id = engineLoad(load)) {
                PlayerFrame out(kind);
                out << id << text.left(MaxPlayerText);
                send(out);
            }
        };
    };
    connect(p, &LocalPlayer::titleChanged, this, tellText(PlayerMessage::Title));
    connect(p, &LocalPlayer::errorLogged, this, tellText(PlayerMessage::ErrorLogged));
    connect(p, &LocalPlayer::bufferingChanged, this,
            [this](quint64 load, bool waiting, int percent) {
                if (const quint64 id = engineLoad(load)) {
                    PlayerFrame out(PlayerMessage::Buffering);
                    out << id << waiting << qint32(percent);
                    send(out);
                }
            });
    connect(p, &LocalPlayer::ended, this, [this](quint64 load, const PlayerEnd &end) {
        if (const quint64 id = engineLoad(load)) {
            PlayerFrame out(PlayerMessage::Ended);
            out << id << qint32(end.reason) << end.failedWithError << qint32(end.cause)
                << end.afterNetworkTimeout;
            send(out);
        }
    });
    // Idleness belongs to no load, so it is sent without a number and is never held back.
    connect(p, &LocalPlayer::idleChanged, this, [this](bool idle) {
        PlayerFrame out(PlayerMessage::Idle);
        out << idle;
        send(out);
    });
    connect(p, &LocalPlayer::pictureCurrent, this, &PlayerHost::pictureCurrent);
    connect(p, &LocalPlayer::mixerVolumeChanged, this, [this](int percent) {
        PlayerFrame out(PlayerMessage::MixerVolume);
        out << qint32(percent);
        send(out);
    });
}

void PlayerHost::pictureCurrent(bool current)
{
    // Frames of the old generation may still be queued from the picture thread: one drawn for 4
    // that arrives after this has made it 5 is dropped in frameDrawn().
    ++m_generation;
    if (m_renderer)
        QMetaObject::invokeMethod(
            m_renderer.get(), [renderer = m_renderer.get(), current, generation = m_generation] {
                renderer->setCurrent(current, generation);
            });
    PlayerFrame out(PlayerMessage::PictureCurrent);
    out << (current ? m_engineLoad : quint64(0)) << current << m_generation;
    send(out);
}

void PlayerHost::startPicture()
{
    // A second start changes nothing, and without the shared buffers a drawn frame would have
    // nowhere to go.
    if (m_renderer || !m_pictures)
        return;
    m_renderer = std::make_unique<PictureRenderer>();
    // With this object as context the slot runs on its thread, not the renderer's, so frames
    // written to the channel cannot mix.
    connect(m_renderer.get(), &PictureRenderer::ready, this, [this] {
        PlayerFrame out(PlayerMessage::PictureReady);
        send(out);
    });
    connect(m_renderer.get(), &PictureRenderer::frameDrawn, this, &PlayerHost::frameDrawn);
    // Called directly while the renderer still lives on this thread, and needed because
    // pictureCurrent() had no renderer to tell before now. After the move it is reached through
    // invokeMethod().
    m_renderer->setCurrent(m_player->showsLoad(), m_generation);
    m_renderer->moveToThread(&m_pictureThread);
    m_pictureThread.start();
    QMetaObject::invokeMethod(
        m_renderer.get(),
        [renderer = m_renderer.get(), handle = m_player->handle()] { renderer->attach(handle); });
}

void PlayerHost::frameDrawn(const QImage &picture, quint64 generation)
{
    // A frame the engine is not done with is not overwritten: this one is then dropped, and
    // the next is drawn into whichever buffer it has let go.
    const int buffer = m_bufferBusy[m_nextBuffer] ? 1 - m_nextBuffer : m_nextBuffer;
    // If the chosen buffer is busy here, both are. The size check keeps the copy inside its own
    // half of the mapping.
    if (generation != m_generation || m_bufferBusy[buffer] ||
        picture.sizeInBytes() > PictureBufferBytes)
        return;
    std::memcpy(m_pictures + buffer * PictureBufferBytes, picture.constBits(),
                size_t(picture.sizeInBytes()));
    m_bufferBusy[buffer] = true;
    m_nextBuffer = 1 - buffer;
    PlayerFrame out(PlayerMessage::Frame);
    // The row length is sent because rows may be padded: a picture 100 pixels wide has 400 bytes
    // of pixels in rows of 448.
    out << generation << quint8(buffer) << qint32(picture.width()) << qint32(picture.height())
        << qint32(picture.bytesPerLine()) << picture.devicePixelRatio();
    send(out);
}

void PlayerHost::readProperty(quint32 token, const QString &name)
{
    char *value = libmpv().get_property_string(m_player->handle(), name.toUtf8().constData());
    PlayerFrame out(PlayerMessage::Property);
    // The flag tells a property that could not be read from one whose text is empty; the token
    // goes back unchanged with the answer.
    out << token << (value != nullptr)
        << (value ? QString::fromUtf8(value).left(MaxPlayerText) : QString());
    if (value)
        libmpv().free(value);
    send(out);
}
