#pragma once
// A picture that only decorates its window (the corner ornaments, the rose, the apple): a
// screen reader is told it is there for the eye alone and passes over it.

#include <QLabel>

class DecorativePicture final : public QLabel {
    Q_OBJECT
public:
    DecorativePicture(const QString &name, QWidget *parent);
};
