#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QCoroTask>
#include <QDate>
#include <functional>

class MeetingStore;
class QCalendarWidget;
class QLabel;
class TButton;

// Moves one voice note or in-person meeting to another day: the backend is
// told first, and the local record changes only once it has accepted. A
// recording the backend has not opened yet ("local-" id) changes locally
// only; its day goes to the backend with the meeting when the upload queue
// opens it. Interface thread.
class NoteDateEditSheet : public DictaphoneSheet
{
    Q_OBJECT

public:
    // Sends the new "yyyy-MM-dd" of a meeting; true when the backend took it.
    using PatchNoteDate = std::function<QCoro::Task<bool>(QString meetingId, QString noteDate)>;

    // An empty `patch` takes MeetingPoller::patchNoteDate.
    NoteDateEditSheet(
        MeetingRecord record, MeetingStore &store, bool dark, PatchNoteDate patch = {}, QWidget *parent = nullptr);

    // Cancel, and a save that went through.
    std::function<void()> onClose;

    QDate day() const;
    void setDay(QDate day);
    bool saving() const { return m_saving; }
    bool failed() const { return m_failed; }
    void save();

protected:
    void restyle() override;

private:
    QCoro::Task<void> run(QString noteDate);
    void showState();

    MeetingRecord m_record;
    MeetingStore &m_store;
    PatchNoteDate m_patch;
    bool m_saving = false;
    bool m_failed = false;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_error = nullptr;
    TButton *m_cancel = nullptr;
    TButton *m_save = nullptr;
};
