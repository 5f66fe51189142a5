#pragma once

#include "Core/Integrations/AsanaTypes.h"
#include "Core/Integrations/Bitrix24Types.h"
#include "Core/Integrations/SlackTypes.h"
#include "Features/Meetings/Library/Export/MeetingExportActions.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// What the detail screen hands to the meeting chat.
struct MeetingChatOpening
{
    QString meetingId;
    QString meetingTitle;
    QString transcript; // "" without a transcript
    std::optional<QString> summary;
    QWidget *parent = nullptr; // the screen; a sheet is modal on its window
};

// What the detail screen hands to a send sheet, and how the sheet reports back.
struct MeetingSendRequest
{
    enum class Target { asana, slack, bitrix24 };
    Target target = Target::asana;
    QString meetingId;
    QString title;
    std::optional<QString> summaryText;
    QStringList keyPoints;
    QList<MeetingTask> tasks;
    QString metaLine;
    MeetingRecord record; // the meeting as the screen shows it
    QWidget *parent = nullptr;
    // Exactly one of these fits the target; each may be called after the
    // screen is gone and then does nothing.
    std::function<void(const AsanaSendResult &)> asanaSent;
    std::function<void(const SlackPostResult &)> slackSent;
    std::function<void(const BitrixSendResult &)> bitrixSent;
};

// The detail screen's ties to the rest of the program. Empty members fall
// back to the program's own services (see MeetingDetailView), so the owner
// fills only what it wires and tests replace what they watch.
struct MeetingDetailHooks
{
    // Closes the screen in its setting (sheet, window).
    std::function<void()> onClose;
    // Opens the meeting in its own window; the screen then closes.
    std::function<void(const MeetingRecord &record, bool collapseDialogByDefault)> openInWindow;
    std::function<void(const MeetingChatOpening &)> openChat;
    // Shows the target's send sheet; false when there is none to show.
    std::function<bool(const MeetingSendRequest &)> sendTo;
    // The settings sheet on a page ("integrations").
    std::function<void(const QString &tab)> openSettings;

    std::function<QCoro::Task<void>(QString meetingId)> resubmit;
    std::function<QCoro::Task<void>(QString meetingId)> regenerateSummary;
    std::function<void()> retryUploads;
    MeetingExportActions::ServerDelete serverDelete;
    // The save dialog: the chosen path, empty when cancelled.
    std::function<QString(QWidget *parent, const QString &proposedName)> chooseSavePath;
    // The delete confirmation; answers later through its callback.
    std::function<void(QWidget *parent, std::function<void(bool confirmed)>)> confirmDelete;
    std::function<void(QWidget *parent, const QString &message)> showError;
    std::function<void(const QUrl &)> openUrl;
};
