/*
 * Mirrors one playback session onto the session bus and passes the desktop's commands back to it.
 * The session's signals refresh the clip list and the last status, and nearly all properties are
 * answered from these two. The first source, or the first status that is not idle, asks the link
 * for a connection; its answer comes later in onBus, which exports the object and requests a bus
 * name. From then on each status or audio change is compared with what was last told, and the
 * differences are sent.
 */
#include "mpris_player.h"

#include "media_engine.h"
#include "mpris_adaptors.h"
#include "playback_session.h"
#include "server_text.h"
#include "session_bus_link.h"
#include "session_bus_probe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// A position this far from where the time would have carried it has jumped.
constexpr double JumpSeconds = 2.0;

// Counts from 1 and does not reuse a number within the process, so connection names, bus names and
// track ids of two engines differ even after one of them is gone.
int nextEngineNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

MprisPlayer::MprisPlayer(PlaybackSession *session, QWidget *element, const QString &engineName)
    : QObject(element), m_session(session), m_element(element), m_engineName(engineName),
      m_number(nextEngineNumber())
{
    // Adaptors have to be heap children of the object they serve: Qt finds them there when the
    // object is registered with ExportAdaptors, and deletes them with it.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // A new source changes the track ids even where the clip index stays the same. The properties
    // that follow from the clips go out with the next status or audio change.
    connect(session, &PlaybackSession::sourceResolved, this, [this](const ResolvedSource &source) {
        m_clips = source.clips;
        ++m_sourceNumber;
        publishOnBus();
    });
    connect(session, &PlaybackSession::statusChanged, this, [this](const PlaybackStatus &status) {
        // The order matters: tellJump compares the new status with the one still held in m_status,
        // while tellChanges builds its properties from the new one.
        tellJump(status);
        m_status = status;
        if (status.state != PlaybackState::Idle)
            publishOnBus();
        tellChanges();
    });
    connect(session, &PlaybackSession::audioControlsChanged, this, &MprisPlayer::tellChanges);
    m_status = session->status();
}

MprisPlayer::~MprisPlayer()
{
    // An empty name means no connection was asked for. Otherwise close is called even if the link
    // has not answered yet, so that an opening still waiting on its thread is called off too.
    if (m_connectionName.isEmpty())
        return;
    if (m_bus.isConnected())
        m_bus.unregisterObject(ObjectPath);
    if (SessionBusLink *link = SessionBusLink::instance())
        link->close(m_connectionName);
}

// Called for each source and each status that is not idle, but goes past the check once. Without a
// bus address the name stays empty and the next call tries again; after a failed connection it
// stays set, so there is no second try.
void MprisPlayer::publishOnBus()
{
    SessionBusLink *link = SessionBusLink::instance();
    if (!m_connectionName.isEmpty() || !link || sessionBusAddress().isEmpty())
        return;
    // Every engine is a player of its own, so each has a connection of its own: the object path
    // is the same for all of them.
    m_connectionName = QStringLiteral("sonfel-mpris-%1").arg(m_number);
    // Connected before the opening is asked for, so the answer cannot be missed. The link emits on
    // its own thread, which makes this a queued call into the player's thread.
    connect(link, &SessionBusLink::opened, this, &MprisPlayer::onBus);
    link->open(m_connectionName);
}

void MprisPlayer::onBus(const QString &connectionName, const QDBusConnection &bus)
{
    // The link's signal reaches each player waiting for a connection, hence the comparison by
    // name. On a failed connection m_serviceName stays empty, which keeps tellChanges silent.
    if (connectionName != m_connectionName || !bus.isConnected())
        return;
    m_bus = bus;
    // Registered before the name is requested: a desktop that sees the name appear may ask for the
    // properties at once and must find the object there.
    m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors);
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.Sonfel.instance%1.engine%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(m_number);
    // Asked for without waiting for the answer: the window goes on at once.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << name << 4u; // DBUS_NAME_FLAG_DO_NOT_QUEUE
    m_bus.send(request);
    m_serviceName = name;
    // The starting point for later comparisons. Clients read the first values themselves, so
    // nothing is sent for them.
    m_told = playerProperties();
}

// Desktops keep the position running on their own and hear only of jumps: a seek from here,
// from the engine's own bar or keys.
void MprisPlayer::tellJump(const PlaybackStatus &status)
{
    // With the last status Playing at 10.0 s and half a second gone since, 10.5 s is expected: a
    // new position of 11 s is ordinary progress, while 40 s is a jump and is told as 40000000 µs.
    // While paused the expected position stays at 10.0 s. A change of clip is no jump, since the
    // new track id already tells it.
    const bool sameClip = status.clipIndex == m_status.clipIndex;
    const double expected =
        m_status.position +
        (m_status.state == PlaybackState::Playing ? m_sinceStatus.elapsed() / 1000.0 : 0);
    // Restarted on each status, whether it jumped or not, and after elapsed() has been read above.
    m_sinceStatus.start();
    // The position unrounded: the display's whole seconds would tell up to one less.
    if (sameClip && m_status.canSeek && std::abs(status.position - expected) > JumpSeconds)
        emit seeked(qint64(status.position * 1e6));
}

// Position is left out on purpose: it changes all the time, and would make each status a change to
// send.
QVariantMap MprisPlayer::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPlay()},
        {QStringLiteral("CanSeek"), canSeek()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
    };
}

void MprisPlayer::tellChanges()
{
    if (m_serviceName.isEmpty())
        return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // A key not told before gives an invalid value from m_told and so counts as changed.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_told.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (changed.isEmpty())
        return;
    m_told = now;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty list stands for properties announced as changed without a value; here each one
    // carries its value.
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

QString MprisPlayer::windowTitle() const
{
    return m_element ? m_element->window()->windowTitle().trimmed() : QString();
}

QString MprisPlayer::albumName() const
{
    // A window without the property gives an invalid variant, which turns into an empty string.
    return m_element ? m_element->window()->property(NowPlayingProperty).toString().trimmed()
                     : QString();
}

QString MprisPlayer::identity() const
{
    const QString window = windowTitle();
    return window.isEmpty() ? QStringLiteral("Sonfel（%1）").arg(m_engineName)
                            : QStringLiteral("Sonfel – %1（%2）").arg(window, m_engineName);
}

// MPRIS knows three values, so whatever is neither underway nor paused is reported as Stopped.
QString MprisPlayer::playbackStatus() const
{
    if (isUnderway(m_status.state))
        return QStringLiteral("Playing");
    if (m_status.state == PlaybackState::Paused)
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

const Clip *MprisPlayer::currentClip() const
{
    const int index = m_status.clipIndex;
    // The index comes with the status and the clips with the source, through separate signals, so
    // the index may not fit the list. The pointer holds until the next source replaces m_clips.
    return index >= 0 && size_t(index) < m_clips.size() ? &m_clips[size_t(index)] : nullptr;
}

QString MprisPlayer::trackId() const
{
    if (!currentClip())
        return NoTrack;
    // The first clip of the third source in engine 2 gets
    // /local/sonfel/Sonfel/engine2/source3/clip0.
    return QStringLiteral("/local/sonfel/Sonfel/engine%1/source%2/clip%3")
        .arg(m_number)
        .arg(m_sourceNumber)
        .arg(m_status.clipIndex);
}

// The clip's title from its metafile names what was chosen most nearly; a stream's own title
// comes next, then the name of the file the address ends in.
QString MprisPlayer::title() const
{
    const Clip *clip = currentClip();
    if (clip && !clip->title.isEmpty())
        return clip->title;
    if (!m_status.title.isEmpty())
        return m_status.title;
    // The file name is the server's text too (percent-encoded controls decoded).
    return clip ? inertText(QUrl(clip->address).fileName(), 200) : QString();
}

QVariantMap MprisPlayer::metadata() const
{
    const QString id = trackId();
    const Clip *clip = currentClip();
    if (!clip)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id))}};
    QVariantMap data{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id))},
        {QStringLiteral("xesam:title"), title()},
        {QStringLiteral("xesam:url"), clip->address},
    };
    // MPRIS counts in microseconds: a length of 90.5 s becomes 90500000. Without seeking the entry
    // is absent rather than zero.
    if (m_status.canSeek)
        data.insert(QStringLiteral("mpris:length"), qint64(m_status.length * 1e6));
    // A list of clips is an album (its songs, or a drama's parts), named by what was chosen:
    // the now-playing text of the engine's window, where it has one.
    if (m_clips.size() > 1) {
        const QString album = albumName();
        if (!album.isEmpty())
            data.insert(QStringLiteral("xesam:album"), album);
        // Track numbers start at 1, the clip index at 0.
        data.insert(QStringLiteral("xesam:trackNumber"), m_status.clipIndex + 1);
    }
    return data;
}

double MprisPlayer::volume() const
{
    return m_session->volume() / 100.0;
}

void MprisPlayer::setVolume(double volume)
{
    // MPRIS volume runs from 0 to 1, the session's in whole percent; 1.7 is held to 100. Rounding
    // matters: 0.29 * 100 comes out just below 29 and would be cut to 28.
    m_session->setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

qint64 MprisPlayer::positionUs() const
{
    // The position of the last status, not carried forward to the moment of the call.
    return qint64(m_status.position * 1e6);
}

bool MprisPlayer::canPlay() const
{
    return !m_clips.empty();
}

bool MprisPlayer::canSeek() const
{
    return m_status.canSeek;
}

bool MprisPlayer::canGoNext() const
{
    // With three clips, index 1 has a next one and index 2 has none; a negative index, no current
    // clip, has none either.
    return m_status.clipIndex >= 0 && m_status.clipIndex + 1 < int(m_clips.size());
}

bool MprisPlayer::canGoPrevious() const
{
    return m_status.clipIndex > 0 && !m_clips.empty();
}

void MprisPlayer::play()
{
    m_session->play();
}

void MprisPlayer::pause()
{
    // Asks the session itself rather than the stored status, so a pause in any state that is not
    // underway does nothing.
    if (isUnderway(m_session->status().state))
        m_session->pause();
}

void MprisPlayer::playPause()
{
    m_session->togglePlay();
}

void MprisPlayer::stop()
{
    m_session->stop();
}

void MprisPlayer::next()
{
    m_session->skip(1);
}

void MprisPlayer::previous()
{
    m_session->skip(-1);
}

void MprisPlayer::seek(qint64 offsetUs)
{
    if (!canSeek())
        return;
    // The offset is relative and may be negative: 10 s back from 5 s ends at 0. Past the end it
    // acts as next: 15 s on from 80 s in a clip of 90 s gives 95 s and skips, while exactly 90 s
    // is still a seek.
    const double target = std::max(0.0, m_status.position + offsetUs / 1e6);
    if (target > m_status.length) {
        next();
        return;
    }
    m_session->seek(target);
}

void MprisPlayer::setPosition(const QString &trackId, qint64 positionUs)
{
    const double target = positionUs / 1e6;
    // An absolute position outside the clip is ignored, not clamped. The id must be the current
    // one, so a request made for an earlier clip or source cannot move the one playing now.
    if (!canSeek() || trackId != this->trackId() || target < 0 || target > m_status.length)
        return;
    m_session->seek(target);
}
