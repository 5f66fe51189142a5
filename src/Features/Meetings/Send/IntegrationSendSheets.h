#pragma once

#include "Core/Integrations/AsanaTypes.h"
#include "Core/Integrations/Bitrix24Types.h"
#include "Core/Integrations/SlackTypes.h"
#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingTask.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The one way the meeting screens open a send sheet: by the integration's
// name and the meeting's record. The sheet is a window-modal window over
// `parent` that deletes itself when it closes; its send outlives it, so the
// handlers may be called after the window has gone. Main thread only.
namespace IntegrationSendSheets {

struct Handlers
{
    std::function<void(const AsanaSendResult &)> onAsanaSent;
    std::function<void(const AsanaSendResult &)> onAsanaPartlySent;
    std::function<void(const SlackPostResult &)> onSlackSent;
    std::function<void(const BitrixSendResult &)> onBitrixSent;
    std::function<void(const BitrixSendResult &)> onBitrixPartlySent;
    // After a send, after "Отмена" or Escape; the window is closed by then.
    std::function<void()> onClosed;
    // The line that goes with a Slack post under the summary (date, length, speakers).
    std::optional<QString> slackMetaLine;
};

// "asana", "slack" or "bitrix24", as the integrations are named on the backend.
bool knows(const QString &integration);

// Opens the sheet of `integration` for `record` and returns it, or nullptr
// for a name it does not know.
QWidget *open(const QString &integration, const MeetingRecord &record, Handlers handlers, QWidget *parent = nullptr);

// The tasks a sheet offers: the summary's tasks when it has any, else one
// title-only task per action item, else none.
QList<MeetingTask> sendableTasks(const MeetingRecord &record);

} // namespace IntegrationSendSheets
