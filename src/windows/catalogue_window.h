#pragma once
// What the three windows share: the frame, a client area of fixed design size below a menu
// bar built from the window's catalogue, elements placed in twips, and the engines.

#include "colours.h"
#include "engine_factory.h"
#include "tuning.h"
#include "window_events.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class QLabel;
class NowPlayingLabelElement;
class TextLabel;
class TitleBar;

class CatalogueWindow : public QMainWindow {
    Q_OBJECT
public:
    ~CatalogueWindow() override;

    WindowId windowId() const { return m_window; }
    virtual TuningTarget tuningTarget() = 0;

    // The client area's design size in pixels at 96 dots per inch.
    QSize designSize() const { return m_designSize; }
    QWidget *clientArea() const { return m_client; }

protected:
    CatalogueWindow(WindowId window, const QString &caption, QSize designSizeTwips,
                    ColourRef background, WindowEvents &events);

    // Rectangles are given in twips, 15 to the pixel at 96 dots per inch; Qt scales the
    // pixels by the screen's device-pixel ratio.
    static QRect twips(int left, int top, int width, int height);

    TextLabel *addLabel(const QString &name, const QString &text, ColourRef foreground,
                        ColourRef background, QRect rect);
    NowPlayingLabelElement *addNowPlayingLabel(const QString &text, QRect rect);
    // Paints role of widget in colour, now and whenever the platform palette changes.
    void setColour(QWidget *widget, QPalette::ColorRole role, ColourRef colour);
    QLabel *addPicture(const QString &name, const QString &resource, QRect rect);
    // Makes an engine whose element sits at rect, above every label and picture.
    Outcome addEngine(EngineFactory &factory, EngineKind kind, const QString &name, QRect rect,
                      std::unique_ptr<MediaEngine> &slot);

    // Puts the elements in this tab order, first to last. Labels and pictures keep their
    // places in it but never take the focus.
    void setTabChain(std::initializer_list<QWidget *> chain);

    WindowEvents &events() { return m_events; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Colouring {
        QWidget *widget;
        QPalette::ColorRole role;
        ColourRef colour;
    };

    void buildMenuBar();
    void placeLabel(TextLabel *label, ColourRef foreground, ColourRef background, QRect rect);
    void stackElements();
    void paint(QWidget *widget);
    void applyColours();
    void fitToDesignSize();
    void undoEnlargement();
    // Centres the frame, the client area enlarged by frameMargins, on the screen.
    void centreOnScreen(const QMargins &frameMargins);

    WindowId m_window;
    WindowEvents &m_events;
    QSize m_designSize;
    QWidget *m_client;
    TitleBar *m_titleBar = nullptr; // where the window draws its own
    std::vector<Colouring> m_colourings;
    std::vector<QWidget *> m_labels;
    std::vector<QWidget *> m_pictures;
    bool m_placed = false; // placed with the window manager's frame, before the first showing
    bool m_undoAfterPaint = false; // the undo waits for the enlarged frame's paint
};
