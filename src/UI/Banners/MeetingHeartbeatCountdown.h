#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>

// The still-on-the-call card's countdown: a bar that empties towards the
// deadline above "Автозавершение через m:ss". Redrawn every frame while shown.
class MeetingHeartbeatCountdown : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingHeartbeatCountdown(bool dark, QWidget *parent = nullptr);

    void setPrompt(const QDateTime &deadline, double durationSeconds);
    void setDark(bool dark);
    // The clock read on every frame; tests pin it.
    void setClock(std::function<QDateTime()> now);

    // "m:ss" of whole seconds (halves away from zero), 0:00 once past.
    static QString remainingText(double remainingSeconds);
    // How full the bar is: remaining over duration within 0…1; 0 without a duration.
    static double fraction(double remainingSeconds, double durationSeconds);

    // What the widget shows now.
    double remainingSeconds() const;
    QString text() const;
    // Whether the frame timer runs: only while the countdown is on screen.
    bool ticking() const { return m_frame.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_dark;
    QDateTime m_deadline;
    double m_duration = 0;
    std::function<QDateTime()> m_now;
    QTimer m_frame;
};
