#pragma once
// The audio engine's element: a display for rectangles as small as 201 x 49 pixels.
// Top: the connection state, muting, the clip's place in its list and the elapsed time; below
// it a seek bar for clips that can seek. Bottom: play/pause, stop, the stream's title and the
// volume. Space plays or pauses wherever the focus is inside.

#include "playback_status.h"

#include <QWidget>

class ElidedLabel;
class PlaybackSession;
class QToolButton;
class SeekBar;

class AudioDisplay : public QWidget {
    Q_OBJECT
public:
    AudioDisplay(PlaybackSession *session, QWidget *parent);

    QString stateLine() const { return m_stateText; }
    QString titleLine() const;
    QString placeLine() const { return m_placeText; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStatus(const PlaybackStatus &status);
    void showTopLine();

    PlaybackSession *m_session;
    ElidedLabel *m_state;
    SeekBar *m_seek;
    QToolButton *m_playPause;
    ElidedLabel *m_title;
    QString m_stateText;
    QString m_placeText;
    QStringList m_placeParts;
};
