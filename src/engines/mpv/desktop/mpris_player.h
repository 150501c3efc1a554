#pragma once
// One engine as an MPRIS 2 player: published on the session bus under a name of its own once
// its session has a source, driven by the desktop's media keys and sound menu exactly as by the
// engine's own controls, and telling the desktop what it plays.

#include "playback_status.h"
#include "source_resolver.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class PlaybackSession;
class QWidget;

class MprisPlayer : public QObject {
    Q_OBJECT
public:
    // engineName tells the window's engines apart in Identity; element's window names it.
    MprisPlayer(PlaybackSession *session, QWidget *element, const QString &engineName);
    ~MprisPlayer() override;

    // The bus name once published, else empty.
    QString serviceName() const { return m_serviceName; }

    QString identity() const;
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qint64 positionUs() const;
    bool canPlay() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offsetUs);
    void setPosition(const QString &trackId, qint64 positionUs);

signals:
    // The position jumped (by a seek, whoever asked for it).
    void seeked(qint64 positionUs);

private:
    void publishOnBus();
    void onBus(const QString &connectionName, const QDBusConnection &bus);
    void tellChanges();
    void tellJump(const PlaybackStatus &status);
    const Clip *currentClip() const;
    QString windowTitle() const;
    QString albumName() const;
    QString trackId() const;
    QString title() const;
    QVariantMap playerProperties() const;

    PlaybackSession *m_session;
    QPointer<QWidget> m_element;
    QString m_engineName;
    QString m_connectionName; // set once a connection is asked for
    QDBusConnection m_bus{QString()};
    QString m_serviceName;
    int m_number;

    std::vector<Clip> m_clips;
    int m_sourceNumber = 0;
    PlaybackStatus m_status;
    QElapsedTimer m_sinceStatus;
    QVariantMap m_told; // the Player properties as last told to the bus
};
