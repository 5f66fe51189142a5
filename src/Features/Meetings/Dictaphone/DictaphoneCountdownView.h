#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"

#include <functional>

class TButton;

// The 3-2-1 sheet before an in-person recording: a ring with the seconds
// left and a cancel button. The host pushes each new second in.
class DictaphoneCountdownView : public DictaphoneSheet
{
    Q_OBJECT

public:
    explicit DictaphoneCountdownView(std::function<void()> onCancel, QWidget *parent = nullptr);

    // Shows max(seconds, 1).
    void setSecondsRemaining(int seconds);
    int shownNumber() const { return m_number; }
    TButton *cancelButton() const { return m_cancel; }

protected:
    void restyle() override;

private:
    class Ring;
    Ring *m_ring;
    TButton *m_cancel;
    int m_number = 1;
};
