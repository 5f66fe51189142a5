#pragma once

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <functional>

class EmojiGlyph;
class QLabel;
class TButton;
class TSpinner;

// After the recording: the upload's progress, the server's processing stage,
// the offline notice, the result. Its one button either only closes the sheet
// (upload and processing go on) or ends the flow (done, failed, offline).
class MeetingProcessingView : public MeetingSheetContent
{
    Q_OBJECT

public:
    struct Callbacks
    {
        // Ends the flow; "Понятно", "Закрыть" and "Открыть транскрипт" call it first.
        std::function<void()> dismissResult;
        // Closes the sheet; every button calls it.
        std::function<void()> onClose;
        // "Открыть транскрипт" opens the finished meeting after the two above.
        std::function<void(const QString &meetingId)> openMeeting;
    };

    MeetingProcessingView(MeetingCoordinator::Phase phase, Callbacks callbacks, QWidget *parent = nullptr);

    void setPhase(const MeetingCoordinator::Phase &phase);
    MeetingCoordinator::Phase phase() const { return m_phase; }

    // "Загрузка 42%": the whole percentage, truncated.
    static QString uploadText(double progress);
    static QString statusText(MeetingStatus status);

    QLabel *titleLabel() const { return m_title; }
    // The status area's texts and the action area's message, as shown now.
    QStringList shownTexts() const;
    QWidget *progressBar() const { return m_bar; }
    TSpinner *spinner() const { return m_spinner; }
    EmojiGlyph *glyph() const;
    QLabel *messageLabel() const { return m_message; }
    TButton *button() const { return m_button; }

protected:
    void restyle() override;

private:
    void press();

    MeetingCoordinator::Phase m_phase;
    Callbacks m_cb;
    QLabel *m_title;
    QWidget *m_bar;
    TSpinner *m_spinner;
    QLabel *m_status;
    QLabel *m_hint;
    QHash<int, EmojiGlyph *> m_glyphs;
    QLabel *m_resultTitle;
    QLabel *m_message;
    TButton *m_button;
};
