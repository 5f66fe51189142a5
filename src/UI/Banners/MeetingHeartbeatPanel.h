#pragma once

#include <QWidget>

// The still-on-the-call card's window, made like the call banner's: frameless,
// above other windows, shown without activating the program, with a
// see-through background around the card's rounded corners.
class MeetingHeartbeatPanel : public QWidget
{
    Q_OBJECT

public:
    MeetingHeartbeatPanel(QWidget *rootView, QSize size);

    QWidget *rootView() const { return m_root; }

    // Top-right corner 12 points inside the primary screen's free area (the
    // screen without panels and docks); without a screen nothing moves.
    void repositionTopRight();

private:
    QWidget *m_root;
};
