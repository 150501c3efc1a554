#pragma once
// The bar that moves within a clip that can seek: drag its handle, click anywhere on its
// groove, or use the arrow keys (5 s) and Page Up/Down (30 s). Hidden for clips that cannot.

#include <QSlider>

class PlaybackSession;
struct PlaybackStatus;

class SeekBar : public QSlider {
    Q_OBJECT
public:
    SeekBar(PlaybackSession *session, QWidget *parent);

    void showPlace(const PlaybackStatus &status);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    PlaybackSession *m_session;
};
