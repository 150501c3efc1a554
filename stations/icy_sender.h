#pragma once
// Sends a looped MP3 to one listener at its real-time rate, Shoutcast style: a short burst to
// start, then paced; ICY titles that change every ten seconds when the client asks for them
// (every SONFEL_STATIONS_TITLE_MS milliseconds when that is set, for a radio's long soak).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

class IcySender : public QObject {
    Q_OBJECT
public:
    static constexpr int MetaInterval = 16000;
    static constexpr int BytesPerSecond = 64000 / 8; // the media's constant bit rate

    IcySender(QTcpSocket *socket, const QByteArray &mp3, const QString &title, bool metadata);

private:
    void pump();
    QByteArray metadataBlock() const;
    qint64 metaInterval() const;

    QTcpSocket *m_socket;
    QByteArray m_mp3;
    QString m_title;
    bool m_metadata;
    qint64 m_titleBytes; // audio bytes between two titles
    qint64 m_sent = 0;   // audio bytes, metadata not counted
    QElapsedTimer m_clock;
    QTimer m_timer;
};
