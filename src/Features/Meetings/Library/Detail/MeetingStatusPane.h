#pragma once

#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"

#include <QWidget>

#include <functional>
#include <optional>

class DetailPillButton;
class QVBoxLayout;

// Stands in for the transcript and the summary while a meeting has no usable
// result: waiting for the network (with "Повторить сейчас"), expired, failed
// (with the resubmit button while the audio is on disk) or processing.
// Stateless: it draws what it is given. Interface thread.
class MeetingStatusPane : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        MeetingDetailTexts::StatusState state = MeetingDetailTexts::StatusState::processing;
        std::optional<QString> failureMessage;
        bool hasLocalAudio = false;
        bool isResubmitting = false;
        bool dark = false;
        bool operator==(const State &) const = default;
    };

    explicit MeetingStatusPane(QWidget *parent = nullptr);

    void show(const State &state);
    const State &state() const { return m_state; }

    std::function<void()> onRetryUpload;
    std::function<void()> onResubmit;

    DetailPillButton *resubmitButton() const { return m_resubmit; }

private:
    void rebuild();

    State m_state;
    bool m_built = false;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    DetailPillButton *m_resubmit = nullptr;
};
