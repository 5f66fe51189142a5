#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"
#include "Features/Meetings/Model/MeetingSource.h"

#include <QAbstractButton>

#include <functional>

class QLabel;
class QVariantAnimation;
class TButton;

// The live sheet of a voice note or in-person recording: a pulsing red dot,
// the kind of recording, the running time, "stop and process" and cancel.
// The host pushes the kind and the recorder's elapsed time in; the buttons
// only call back.
class DictaphoneRecorderView : public DictaphoneSheet
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onStop;
        std::function<void()> onCancel;
    };

    explicit DictaphoneRecorderView(Actions actions, QWidget *parent = nullptr);

    void setKind(MeetingSource kind);
    void setElapsed(double seconds);

    QString title() const;
    QString subtitle() const;
    QString clockText() const;
    QAbstractButton *stopButton() const { return m_stop; }
    TButton *cancelButton() const { return m_cancel; }
    // The dot's opacity now (1 at rest, down to 0.45 while it pulses).
    qreal pulseOpacity() const;

protected:
    void restyle() override;

private:
    class Dot;
    class StopButton;
    Dot *m_dot;
    QLabel *m_title;
    QLabel *m_clock;
    QLabel *m_subtitle;
    QAbstractButton *m_stop;
    TButton *m_cancel;
};
