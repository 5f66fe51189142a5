/*
 * Opens the right send sheet by integration name and presents it as a modal dialog over the parent
 * that deletes itself on close. A shared Window record links two close paths. The sheet's own
 * onClose hides and deletes the window and then calls the presenter, and the destroyed handler
 * tells the presenter only when the sheet did not close itself. sendableTasks picks the summary's
 * tasks or turns action items into tasks.
 */
#include "Features/Meetings/Send/IntegrationSendSheets.h"

#include "Features/Meetings/Send/AsanaSendSheet.h"
#include "Features/Meetings/Send/Bitrix24SendSheet.h"
#include "Features/Meetings/Send/SlackSendSheet.h"

#include <QPointer>
#include <QWidget>

namespace IntegrationSendSheets {

namespace {

    // Shared by the closer and the destroyed handler; closedBySheet tells the handler the
    // presenter has already been told.
    struct Window
    {
        QPointer<QWidget> sheet;
        bool closedBySheet = false;
    };

    // Wraps the presenter's close: the window goes first, then the presenter
    // hears of it. A send that ends after the window went only tells the presenter.
    std::function<void()> closer(std::shared_ptr<Window> window, std::function<void()> onClosed)
    {
        return [window, onClosed = std::move(onClosed)] {
            // Set before deleteLater, so the later destroyed signal does not report the close a
            // second time.
            window->closedBySheet = true;
            if (QWidget *w = window->sheet.data()) {
                // Hidden at once; deleteLater waits for the event loop, so a sheet callback that
                // is still running can return first.
                w->hide();
                w->deleteLater();
            }
            if (onClosed)
                onClosed();
        };
    }

    QWidget *present(QWidget *sheet, std::shared_ptr<Window> window, std::function<void()> onClosed, QWidget *parent)
    {
        window->sheet = sheet;
        // A dialog over the parent, window-modal there, or application-modal when there is no
        // parent.
        sheet->setParent(parent, Qt::Dialog);
        sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        sheet->setWindowTitle(QStringLiteral("Talvona"));
        // Deleted when the window manager closes it, which fires destroyed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closed by the window manager rather than by the sheet: the presenter still hears of it.
        QObject::connect(sheet, &QObject::destroyed, [window, onClosed = std::move(onClosed)] {
            if (!window->closedBySheet && onClosed)
                onClosed();
        });
        sheet->show();
        return sheet;
    }

} // namespace

bool knows(const QString &integration)
{
    return integration == QLatin1String("asana") || integration == QLatin1String("slack")
        || integration == QLatin1String("bitrix24");
}

QList<MeetingTask> sendableTasks(const MeetingRecord &record)
{
    // No summary means nothing to send.
    if (!record.summary)
        return {};
    // A non-empty task list wins; an empty or absent one falls back to the action items.
    if (record.summary->tasks && !record.summary->tasks->isEmpty())
        return *record.summary->tasks;
    QList<MeetingTask> out;
    for (const QString &item : record.summary->actionItems)
        out << MeetingTask(item);
    return out;
}

QWidget *open(const QString &integration, const MeetingRecord &record, Handlers handlers, QWidget *parent)
{
    auto window = std::make_shared<Window>();
    // Every sheet gets this wrapped close, and present gets the raw onClosed for the destroyed
    // path.
    const auto onClose = closer(window, handlers.onClosed);
    if (integration == QLatin1String("asana")) {
        AsanaSendSheet::Inputs in { record.meetingId, sendableTasks(record), handlers.onAsanaSent, onClose,
            handlers.onAsanaPartlySent };
        return present(new AsanaSendSheet(std::move(in)), window, handlers.onClosed, parent);
    }
    if (integration == QLatin1String("bitrix24")) {
        Bitrix24SendSheet::Inputs in { record.meetingId, record.displayTitle(), sendableTasks(record),
            handlers.onBitrixSent, onClose, handlers.onBitrixPartlySent };
        return present(new Bitrix24SendSheet(std::move(in)), window, handlers.onClosed, parent);
    }
    if (integration == QLatin1String("slack")) {
        SlackSendSheet::Inputs in { record.meetingId, record.displayTitle(),
            record.summary ? std::optional(record.summary->text) : std::nullopt,
            record.summary ? record.summary->keyPoints : QStringList(), sendableTasks(record), handlers.slackMetaLine,
            handlers.onSlackSent, onClose };
        return present(new SlackSendSheet(std::move(in)), window, handlers.onClosed, parent);
    }
    // For an unknown name no sheet is made, and the window record is dropped.
    return nullptr;
}

} // namespace IntegrationSendSheets
