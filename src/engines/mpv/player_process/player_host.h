#pragma once
// The player process's side of the channel: takes the engine's requests from standard input,
// drives the one LocalPlayer of this process with them, and tells what it says, each load under
// the id the engine gave it. Frames go to the engine through the shared picture buffers.

#include "local_player.h"

#include <QImage>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <memory>

class PictureRenderer;
class PlayerFrame;

class PlayerHost : public QObject {
    Q_OBJECT
public:
    // pictures: the two shared buffers of PictureBufferBytes each, or null without any.
    PlayerHost(std::unique_ptr<LocalPlayer> player, int channel, uchar *pictures);
    ~PlayerHost() override;

private:
    void readRequests();
    void handle(const QByteArray &body);
    void send(PlayerFrame &frame);
    quint64 engineLoad(quint64 own) const { return own == m_ownLoad ? m_engineLoad : 0; }
    void connectPlayer();
    void startPicture();
    void pictureCurrent(bool current);
    void frameDrawn(const QImage &picture, quint64 generation);
    void readProperty(quint32 token, const QString &name);

    std::unique_ptr<LocalPlayer> m_player;
    int m_channel;
    uchar *m_pictures;
    QSocketNotifier m_requests;
    QByteArray m_unread;
    quint64 m_ownLoad = 0;    // the player's id of the current load
    quint64 m_engineLoad = 0; // the engine's id of it
    QThread m_pictureThread;
    std::unique_ptr<PictureRenderer> m_renderer;
    quint64 m_generation = 0;
    bool m_bufferBusy[2] = {false, false}; // held by the engine until it has copied it
    int m_nextBuffer = 0;
};
