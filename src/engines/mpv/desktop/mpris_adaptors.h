/*
 * Declares the properties, methods and signal that Qt's D-Bus support publishes from the
 * meta-object. The capitalised property, slot and signal names are the names seen on the bus, so
 * renaming one changes the interface. Fixed answers are given inline; the others go to the player.
 */
#pragma once
// The two MPRIS 2 interfaces of one engine's player object, each reading and acting through
// the MprisPlayer that owns it.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class MprisPlayer;

// Every property here is read-only, and only Identity and DesktopEntry are computed; the rest are
// constants.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisPlayer *player);

    // The windows belong to the program: a player neither raises nor closes them.
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // Nothing is opened from outside: the engine plays only what its window chooses.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    // Present because the interface requires the method; it does nothing, in line with CanRaise
    // being false.
    void Raise() {}
    void Quit() {}

private:
    // Not owned: the player is this adaptor's parent and outlives its use here.
    MprisPlayer *m_player;
};

// Volume is the only property with a WRITE accessor, so clients cannot set the loop status, rate
// or shuffle. CanPause shares its getter with CanPlay, so the two are always equal.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(bool Shuffle READ shuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisPlayer *player);

    QString playbackStatus() const;
    QString loopStatus() const { return QStringLiteral("None"); }
    // Also read for MinimumRate and MaximumRate; all three being 1.0 tells clients that the speed
    // is fixed.
    double rate() const { return 1.0; }
    bool shuffle() const { return false; }
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    // In microseconds, the unit MPRIS uses for times.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // The offset is relative to the current position, in microseconds, and negative to go back:
    // -5000000 means five seconds earlier.
    void Seek(qlonglong offset);
    // Unlike Seek, takes an absolute position, together with the track it is meant for.
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) {}

signals:
    // Emitted through the connection made in the constructor, not by the slots above.
    void Seeked(qlonglong position);

private:
    MprisPlayer *m_player;
};
