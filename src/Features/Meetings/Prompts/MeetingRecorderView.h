#pragma once

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QSequentialAnimationGroup;
class TButton;

// The sheet of a running call recording: a pulsing red dot, the profile's
// name, the running time, "Остановить и загрузить" (after a confirmation)
// and "Отмена" (at once). It follows the phase and the recorder's time its
// owner pushes in.
class MeetingRecorderView : public MeetingSheetContent
{
    Q_OBJECT

public:
    MeetingRecorderView(MeetingCoordinator::Phase phase, std::function<void()> onStop, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    void setPhase(const MeetingCoordinator::Phase &phase);
    void setElapsed(double seconds);

    // "%02d:%02d" under an hour, "%d:%02d:%02d" from an hour on, whole seconds.
    static QString timeText(double seconds);
    // The profile's name while recording with one, else "Встреча".
    static QString titleFor(const MeetingCoordinator::Phase &phase);

    QWidget *dot() const { return m_dot; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *lineLabel() const { return m_line; }
    QAbstractButton *stopButton() const { return m_stop; }
    TButton *cancelButton() const { return m_cancel; }
    // The stop confirmation while it is open, else null.
    QMessageBox *stopConfirmation() const { return m_confirm; }
    bool pulsing() const;

protected:
    void restyle() override;
    void showEvent(QShowEvent *event) override;

private:
    void askToStop();

    std::function<void()> m_onStop;
    std::function<void()> m_onCancel;
    QWidget *m_dot;
    QLabel *m_title;
    QLabel *m_time;
    QLabel *m_line;
    QAbstractButton *m_stop;
    TButton *m_cancel;
    QPointer<QMessageBox> m_confirm;
    QSequentialAnimationGroup *m_pulse;
};
