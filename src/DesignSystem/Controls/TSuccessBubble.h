#pragma once

#include <QWidget>

// The small capsule with a confirmation that floats above an icon button.
// It lives on the button's window so it can reach past the button's edges.
class TSuccessBubble : public QWidget
{
    Q_OBJECT

public:
    TSuccessBubble(const QString &text, bool dark, QWidget *window);

    QString text() const { return m_text; }
    // The capsule itself, without the room its shadow takes.
    QSizeF capsuleSize() const;
    // Places the capsule centred over anchor (in window coordinates), its
    // bottom edge lift above the anchor's bottom.
    void placeOver(const QRect &anchor, qreal lift);
    void setFade(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int shadowMargin() const;

    QString m_text;
    bool m_dark;
    qreal m_fade = 1;
};
