#pragma once
// A push button in graphical style: a raised face painted in the button's own colour
// (QPalette::Button) whatever the widget style, the caption in the button-text colour.

#include <QPushButton>

class GraphicalButton final : public QPushButton {
    Q_OBJECT
public:
    GraphicalButton(const QString &name, const QString &caption, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
