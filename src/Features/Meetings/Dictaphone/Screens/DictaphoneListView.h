#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingSource.h"

#include "Features/Meetings/Dictaphone/Screens/NoteDateEditSheet.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class MeetingStore;
class NoteCalendarHeader;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TButton;

// The voice-notes or in-person screen: its header with the record button, the
// calendar card, and the records of its kind grouped by note day, newest day
// first, or the records of the day picked in the calendar. A card opens the
// record's detail; its menu moves it to another day or deletes it after a
// confirmation. The screen only asks for a recording to start; the
// dictaphone's own sheets follow. Interface thread.
class DictaphoneListView : public QWidget
{
    Q_OBJECT

public:
    using MeetingDetailFactory
        = std::function<QWidget *(const MeetingRecord &, bool dark, std::function<void()> onClose)>;
    // The meeting detail view every list opens for in-person meetings, set
    // once at start-up by whoever owns that view.
    static void setMeetingDetail(MeetingDetailFactory factory);

    struct Dependencies
    {
        MeetingStore *store = nullptr; // MeetingStore::shared()
        // Starts a recording of the kind on a day ("yyyy-MM-dd", none for
        // today); the dictaphone coordinator when empty.
        std::function<void(MeetingSource, std::optional<QString>)> start;
        // Deletes the meeting on the backend; MeetingPoller::deleteServerSide when empty.
        std::function<QCoro::Task<void>(QString)> deleteOnServer;
        // Today; the local date when empty.
        std::function<QDate()> today;
        // The detail of a record that is not a voice note; the one set with
        // setMeetingDetail() when empty, else the voice-note detail.
        MeetingDetailFactory meetingDetail;
        // Sends a new note day to the backend; MeetingPoller::patchNoteDate when empty.
        NoteDateEditSheet::PatchNoteDate patchNoteDate;
    };

    DictaphoneListView(MeetingSource kind, bool dark, QWidget *parent = nullptr);
    DictaphoneListView(MeetingSource kind, bool dark, Dependencies deps, QWidget *parent = nullptr);
    ~DictaphoneListView() override;

    MeetingSource kind() const { return m_kind; }
    void setDark(bool dark);

    std::optional<QDate> selectedDay() const { return m_selectedDay; }
    void setSelectedDay(std::optional<QDate> day);

    // What is open, for the shell and tests.
    std::optional<QString> selectedId() const;
    std::optional<QString> pendingDeleteId() const { return m_pendingDeleteId; }
    std::optional<QString> dateEditId() const;
    QDialog *detailDialog() const { return m_detail; }
    QDialog *dateDialog() const { return m_dateDialog; }
    QMessageBox *deleteAlert() const { return m_alert; }
    NoteCalendarHeader *calendar() const { return m_calendar; }
    TButton *recordButton() const { return m_record; }

    void open(const MeetingRecord &record);
    void editDate(const MeetingRecord &record);
    void askDelete(const QString &meetingId);
    void confirmDelete();
    void cancelDelete();

private:
    void refresh();
    QWidget *buildContent();
    QWidget *emptyState();
    QWidget *emptyDayState(QDate day);
    QWidget *dayFilterBar(QDate day, int count);
    QWidget *list(const QList<QPair<std::optional<QDate>, QList<MeetingRecord>>> &sections);
    QDate today() const;
    void startRecording(std::optional<QString> onDate);
    void restyleHeader();
    QDialog *sheet(QWidget *content, const QString &name);
    void closeDetail();
    void closeDateEdit(const QString &meetingId);

    MeetingSource m_kind;
    bool m_dark;
    Dependencies m_deps;
    MeetingStore *m_store;
    std::optional<QDate> m_selectedDay;
    std::optional<QString> m_pendingDeleteId;
    std::optional<MeetingRecord> m_selected;
    std::optional<MeetingRecord> m_dateEditRecord;

    QLabel *m_title = nullptr;
    TButton *m_record = nullptr;
    NoteCalendarHeader *m_calendar = nullptr;
    QVBoxLayout *m_contentHost = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QDialog> m_detail;
    QPointer<QDialog> m_dateDialog;
    QPointer<QMessageBox> m_alert;
};
