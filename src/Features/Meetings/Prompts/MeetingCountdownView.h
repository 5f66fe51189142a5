#pragma once

#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <functional>
#include <optional>

class EmojiGlyph;
class QLabel;
class TButton;

// The 3-2-1 before a call recording: a reminder to wear headphones, the
// seconds left in a ring, the destination profile when there is one, and
// "Отмена". It keeps no time itself: its owner sets each new number.
class MeetingCountdownView : public MeetingSheetContent
{
    Q_OBJECT

public:
    MeetingCountdownView(int secondsRemaining, std::optional<QString> profileName, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    void setSecondsRemaining(int seconds);
    // An empty name still shows the line, with nothing after its prefix.
    void setProfileName(const std::optional<QString> &name);

    int secondsRemaining() const { return m_seconds; }
    // "🎧 Подключите наушники".
    QString hintTitle() const;
    QLabel *hintLabel() const { return m_hint; }
    QLabel *numberLabel() const { return m_number; }
    // Hidden while there is no profile name.
    QLabel *profileLabel() const { return m_profile; }
    QWidget *ring() const { return m_ring; }
    TButton *cancelButton() const { return m_cancel; }

protected:
    void restyle() override;

private:
    int m_seconds;
    std::function<void()> m_onCancel;
    EmojiGlyph *m_headphones;
    QLabel *m_hintTitle;
    QLabel *m_hint;
    QWidget *m_ring;
    QLabel *m_number;
    QLabel *m_profile;
    TButton *m_cancel;
};
