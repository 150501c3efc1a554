/*
 * Forwards D-Bus property reads, writes and method calls to the MprisPlayer behind both adaptors.
 * No playback state is kept here, so each read asks the player afresh. Traffic the other way is
 * the player's seeked signal, passed on as the interface's Seeked.
 */
#include "mpris_adaptors.h"

#include "mpris_player.h"

#include <QGuiApplication>

// The player becomes the adaptor's QObject parent, which ties it to that object on the bus and
// deletes it along with the player.
MprisRootAdaptor::MprisRootAdaptor(MprisPlayer *player)
    : QDBusAbstractAdaptor(player), m_player(player)
{
}

QString MprisRootAdaptor::identity() const
{
    return m_player->identity();
}

QString MprisRootAdaptor::desktopEntry() const
{
    // Uses the application's own desktop file name if one is set, and the fixed id otherwise.
    const QString id = QGuiApplication::desktopFileName();
    return id.isEmpty() ? QStringLiteral("local.sonfel.Sonfel") : id;
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer *player)
    : QDBusAbstractAdaptor(player), m_player(player)
{
    // Relays each jump under the capitalised name that D-Bus clients listen for.
    connect(player, &MprisPlayer::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_player->playbackStatus();
}
QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_player->metadata();
}
double MprisPlayerAdaptor::volume() const
{
    return m_player->volume();
}
void MprisPlayerAdaptor::setVolume(double volume)
{
    m_player->setVolume(volume);
}
qlonglong MprisPlayerAdaptor::position() const
{
    return m_player->positionUs();
}
bool MprisPlayerAdaptor::canGoNext() const
{
    return m_player->canGoNext();
}
bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_player->canGoPrevious();
}
bool MprisPlayerAdaptor::canPlay() const
{
    return m_player->canPlay();
}
bool MprisPlayerAdaptor::canSeek() const
{
    return m_player->canSeek();
}

void MprisPlayerAdaptor::Next()
{
    m_player->next();
}
void MprisPlayerAdaptor::Previous()
{
    m_player->previous();
}
void MprisPlayerAdaptor::Pause()
{
    m_player->pause();
}
void MprisPlayerAdaptor::PlayPause()
{
    m_player->playPause();
}
void MprisPlayerAdaptor::Stop()
{
    m_player->stop();
}
void MprisPlayerAdaptor::Play()
{
    m_player->play();
}
void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    m_player->seek(offset);
}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    // Hands the track id on as a plain string; comparing it with the current track is not done
    // here.
    m_player->setPosition(trackId.path(), position);
}
