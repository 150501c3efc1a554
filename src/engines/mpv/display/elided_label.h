#pragma once
// A one-line label that shortens its text with "…" to fit, and shows the whole in a tooltip.
// Both show the text as it is: a stream's title is never read as markup.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // A status line of parts: what does not fit is dropped before the first part is cut (see
    // fitStatusLine); the tooltip holds them all.
    void setParts(const QStringList &parts, int shortenable = -1);
    QString fullText() const { return m_fullText; }
    // Qt reads any tooltip that looks like markup as rich text, which would load the pictures
    // it names: this one is escaped first.
    void setPlainToolTip(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_fullText;
    QStringList m_parts;
    int m_shortenable = 0;
};
