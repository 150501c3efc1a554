#pragma once
// The windows' own title bar where the platform draws none of its own that fits them: under
// Wayland, Qt's decoration offers a maximise button whatever the window's flags say, and a
// window of fixed size cannot take a maximised size. This bar shows the caption, minimise and
// close, and moves the window when dragged; it offers no maximise.

#include <QStyle>
#include <QWidget>

class QToolButton;

class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget *window);

    // Whether the windows draw this bar themselves on this platform.
    static bool wanted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *addButton(const QString &name, const QString &text, QStyle::StandardPixmap icon);

    QToolButton *m_minimise;
    QToolButton *m_close;
};
