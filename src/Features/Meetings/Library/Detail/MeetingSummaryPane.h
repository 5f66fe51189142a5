#pragma once

#include "Core/Integrations/IntegrationStatus.h"
#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"
#include "Features/Meetings/Model/MeetingSummary.h"

#include <QDateTime>
#include <QScrollArea>
#include <QUrl>

#include <functional>
#include <optional>

class QVBoxLayout;

// The protocol column of the detail screen: "Протокол", the failed-summary
// box with its rebuild button, the summary text, the key points and the
// tasks section with the send controls (Asana always, Slack and Bitrix24
// while connected) above the task cards or the action items. Backend text is
// drawn as plain text. Stateless: it draws what it is given.
class MeetingSummaryPane : public QScrollArea
{
    Q_OBJECT

public:
    struct State
    {
        std::optional<MeetingSummary> summary;
        bool summaryFailed = false;
        std::optional<QDateTime> asanaSyncedAt;
        std::optional<QString> asanaProjectName;
        bool isResummarizing = false;
        std::optional<QString> resummarizeError;
        IntegrationState asana = IntegrationState::unknown;
        bool slackConnected = false;
        bool bitrixConnected = false;
        std::optional<QUrl> asanaProjectUrl; // of this screen's last Asana send
        std::optional<QString> sendError;
        std::optional<QString> slackNote;
        std::optional<MeetingDetailTexts::Note> bitrixNote;
        bool dark = false;
        bool operator==(const State &) const = default;
    };

    struct Actions
    {
        std::function<void()> regenerate;
        std::function<void()> sendAsana; // "Отправить в Asana"
        std::function<void()> resendAsana; // "Отправить заново" after a send
        std::function<void()> openAsana;
        std::function<void()> sendSlack;
        std::function<void()> sendBitrix;
    };

    explicit MeetingSummaryPane(QWidget *parent = nullptr);

    void show(const State &state);
    const State &state() const { return m_state; }
    Actions actions;

private:
    void rebuild();
    QWidget *tasksSection(const MeetingSummary &summary, QWidget *parent);
    QWidget *asanaControl(QWidget *parent);
    QWidget *noteControl(
        const QString &note, bool failed, const QString &name, std::function<void()> resend, QWidget *parent);
    QWidget *taskCard(const MeetingTask &task, QWidget *parent);

    State m_state;
    bool m_built = false;
    QWidget *m_canvas = nullptr;
};
