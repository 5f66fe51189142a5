#pragma once

#include "Features/Meetings/Library/CallListSelection.h"
#include "Features/Meetings/Library/FolderNameDialog.h"
#include "Features/Meetings/Library/MeetingFolder.h"
#include "Features/Meetings/Library/MeetingLibraryEnv.h"

#include <QCoroTask>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class CallListModel;
class CallListView;
class FolderBar;
class QLabel;
class QMenu;
class QStackedWidget;
class TButton;

// The call list of the meetings screen: the header with "Записать", then a
// spinner until the store has read its records, the empty state when there is
// no call, or the folder bar over the calls of the chosen folder (or the
// folder's empty state). A card opens the meeting's detail in a sheet over the
// window; its menu and corner button lead to the delete confirmation; the
// folder bar and the card's submenu lead to the folder dialogs.
//
// Nothing is copied from the stores but what is on screen: every change they
// publish redraws the list. Interface thread only.
class MeetingHistoryView : public QWidget
{
    Q_OBJECT

public:
    enum class DisplayState { loading, empty, filled };

    MeetingHistoryView(MeetingLibraryEnv env, bool dark, QWidget *parent = nullptr);
    ~MeetingHistoryView() override;

    void setDark(bool dark);
    bool dark() const { return m_dark; }

    DisplayState displayState() const;
    // True while the chosen filter shows no call (the folder's empty state).
    bool showsFolderEmptyState() const;
    CallListSelection::FolderFilter folderFilter() const { return m_filter; }
    void setFolderFilter(const CallListSelection::FolderFilter &filter);

    CallListView *callList() const { return m_list; }
    CallListModel *callModel() const { return m_model; }
    FolderBar *folderBar() const { return m_bar; }
    TButton *recordButton() const { return m_record; }

    // The card actions, as a click or the keyboard asks for them.
    void openMeeting(const QString &meetingId);
    void requestDelete(const QString &meetingId);
    // The card's context menu for a listed call (the caller owns it).
    QMenu *buildCardMenu(const QString &meetingId, QWidget *parent);
    // Opens the "Новая папка" dialog; with a call id the new folder gets that call.
    void openNewFolderDialog(std::optional<QString> forMeetingId = std::nullopt);
    void openRenameDialog(const MeetingFolder &folder);
    void openFolderDeleteDialog(const MeetingFolder &folder);
    // Files a call into a folder, or takes it out of any with nothing.
    void assign(const QString &meetingId, std::optional<QString> folderId);

    // What is open now (null when closed).
    QDialog *detailSheet() const { return m_detail; }
    std::optional<QString> selectedMeetingId() const { return m_selectedId; }
    QMessageBox *deleteAlert() const { return m_deleteAlert; }
    std::optional<QString> pendingDeleteId() const { return m_pendingDeleteId; }
    FolderNameDialog *newFolderDialog() const { return m_newFolder; }
    FolderNameDialog *renameDialog() const { return m_rename; }
    QMessageBox *folderDeleteAlert() const { return m_folderDelete; }
    QMessageBox *errorAlert() const { return m_error; }

Q_SIGNALS:
    // A deletion the user confirmed has finished (the local record is gone or
    // its removal failed and was said).
    void deletionFinished(const QString &meetingId, bool removed);

private:
    void refresh(bool keepRows);
    void confirmDelete();
    QCoro::Task<void> deleteMeeting(QString meetingId);
    QCoro::Task<void> createFolder(QString name, std::optional<QString> forMeetingId);
    void showError(const QString &title, const QString &message);
    void restyle();

    MeetingLibraryEnv m_env;
    bool m_dark;
    CallListSelection::FolderFilter m_filter;

    QLabel *m_title;
    TButton *m_record;
    QStackedWidget *m_states;
    QWidget *m_loading;
    QWidget *m_empty;
    QWidget *m_filled;
    FolderBar *m_bar;
    QStackedWidget *m_listStates;
    QWidget *m_folderEmpty;
    CallListModel *m_model;
    CallListView *m_list;

    QPointer<QDialog> m_detail;
    std::optional<QString> m_selectedId;
    QPointer<QMessageBox> m_deleteAlert;
    std::optional<QString> m_pendingDeleteId;
    QPointer<FolderNameDialog> m_newFolder;
    std::optional<QString> m_pendingMoveRecordId;
    QPointer<FolderNameDialog> m_rename;
    QPointer<QMessageBox> m_folderDelete;
    QPointer<QMessageBox> m_error;
};
