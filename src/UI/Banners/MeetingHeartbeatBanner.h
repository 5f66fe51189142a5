#pragma once

#include <QPointer>
#include <QWidget>

class MeetingHeartbeatCountdown;
class MeetingHeartbeatMonitor;
class QAbstractButton;
class QLabel;
class TAnimatedValue;

// The still-on-the-call card: asks whether the call goes on, counts down to
// the moment the recording ends by itself, and answers the monitor with its
// two buttons. It follows the monitor's question and draws nothing while
// none is open. Fades and slides in when first shown.
class MeetingHeartbeatBanner : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingHeartbeatBanner(MeetingHeartbeatMonitor &monitor, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    MeetingHeartbeatCountdown *countdown() const { return m_countdown; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *endButton() const { return m_end; }
    // The card inside the shadow margin.
    QRect cardRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followPrompt();
    void placeCard();

    QPointer<MeetingHeartbeatMonitor> m_monitor;
    bool m_dark;
    QWidget *m_card;
    QWidget *m_tile;
    QLabel *m_title;
    QLabel *m_subtitle;
    MeetingHeartbeatCountdown *m_countdown;
    QAbstractButton *m_confirm;
    QAbstractButton *m_end;
    TAnimatedValue *m_shown;
};
