#pragma once

#include <QWidget>

// The window both floating banners live in: frameless, above other windows,
// outside the window manager's hands (so on every workspace and over
// full-screen windows), never given the keyboard focus, shown without
// activating the program. Its buttons still take clicks, and a click leaves
// the focus where it was. Around the card it is see-through; a desktop that
// cannot blend windows gets the window cut to the card instead.
class FloatingBannerPanel : public QWidget
{
    Q_OBJECT

public:
    QWidget *rootView() const { return m_root; }

    // Shows the panel, or brings it back to the top, without activating anything.
    void orderFront();

protected:
    // The card fills the root view but for `cardInset` on every side (room
    // for its shadow), with corners of `cardRadius`.
    FloatingBannerPanel(QWidget *rootView, QSize size, int cardInset, qreal cardRadius);

    void resizeEvent(QResizeEvent *event) override;

private:
    void applyShape();

    QWidget *m_root;
    int m_cardInset;
    qreal m_cardRadius;
    bool m_shaped; // no compositor: cut to the card
};
