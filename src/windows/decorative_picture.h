#pragma once
// A picture that only decorates its window (the corner ornaments, the rose, the apple): a
// screen reader is told it is there for the eye alone and passes over it.

#include <QLabel>

class DecorativePicture final : public QLabel {
    Q_OBJECT
public:
    DecorativePicture(const QString &name, QWidget *parent);

    // Shows the image stretched to the picture's rectangle, aspect ratio not kept. Only the
    // stretched picture is held, read again at the size shown when that changes (a resize, a
    // screen of another scale): the rose's JPEG would take 336 KB decoded for 61 x 41 pixels.
    void showStretched(const QString &resource);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void readAtShownSize();

    QString m_resource;
};
