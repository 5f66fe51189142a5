#pragma once

#include "Core/Integrations/AsanaClient.h"
#include "Features/Meetings/Model/MeetingTask.h"
#include "Features/Meetings/Send/SendTaskChecklist.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AsanaBrandButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SendTaskChecklistView;
class TSegmented;
class TSpinner;

// The sheet that sends a meeting's ticked tasks to Asana: a workspace, then
// an existing project, a new project by name (with a team when the workspace
// has teams) or no project for an assignee's own list. The last workspace and
// project used come first. The lists shown always belong to the workspace
// now chosen: replies for one chosen earlier are dropped. A push that left
// tasks uncreated is a failure shown in the sheet, never a send.
// The sheet never closes itself: it asks through onClose. Main thread only.
class AsanaSendSheet : public QWidget
{
    Q_OBJECT

public:
    enum class SendDest { existing, newProject, myTasks };

    struct Inputs
    {
        QString meetingId;
        QList<MeetingTask> tasks;
        std::function<void(const AsanaSendResult &)> onSent; // once, after every task was created
        std::function<void()> onClose;
        // After a push that created some of the tasks but not all: the sheet
        // stays open with its error, the created tasks unticked. Optional.
        std::function<void(const AsanaSendResult &)> onPartlySent;
    };

    explicit AsanaSendSheet(Inputs inputs, AsanaClient &client = AsanaClient::shared(), QWidget *parent = nullptr);

    // State, for tests and the presenter.
    bool isLoadingWorkspaces() const { return m_loadingWorkspaces; }
    // Any of the chosen workspace's lists is still loading.
    bool isLoadingLists() const { return m_loadingProjects || m_loadingTeams || m_loadingUsers; }
    bool isSending() const { return m_sending; }
    bool canSend() const;
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> selectedWorkspace() const { return m_selectedWorkspace; }
    std::optional<QString> selectedProject() const { return m_selectedProject; }
    std::optional<QString> selectedTeam() const { return m_selectedTeam; }
    std::optional<QString> selectedAssignee() const { return m_selectedAssignee; }
    SendDest dest() const { return m_dest; }
    QList<AsanaProject> projects() const { return m_projects; }
    QList<AsanaUser> users() const { return m_users; }
    QString titleText() const;
    QString sendTitle() const;
    const SendTaskChecklist &checklist() const { return m_checklist; }

    // The user's choices, as the pickers make them.
    void chooseWorkspace(const std::optional<QString> &gid);
    void chooseProject(const std::optional<QString> &gid);
    void chooseTeam(const std::optional<QString> &gid);
    void chooseAssignee(const std::optional<QString> &gid);
    void chooseDest(SendDest dest);
    void setNewProjectName(const QString &name);
    // The send button's action.
    void send();

    // How a user is listed: name, else e-mail, else gid.
    static QString userLabel(const AsanaUser &user);

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> loadWorkspaces();
    QCoro::Task<void> loadLists(QString workspace, bool preselectLast);
    void preselectMeIfNeeded();
    QString trimmedName() const;
    static QCoro::Task<void> push(QPointer<AsanaSendSheet> sheet, AsanaClient *client, AsanaTaskPush push,
        QList<MeetingTask> sent, Inputs callbacks);
    void takeIncomplete(const AsanaSendResult &result, const QList<MeetingTask> &sent);
    void refresh();
    void applyTheme();

    Inputs m_in;
    AsanaClient &m_client;
    SendTaskChecklist m_checklist;

    QList<AsanaWorkspace> m_workspaces;
    QList<AsanaProject> m_projects;
    QList<AsanaTeam> m_teams;
    QList<AsanaUser> m_users;
    std::optional<QString> m_selectedWorkspace;
    std::optional<QString> m_selectedProject;
    std::optional<QString> m_selectedTeam;
    std::optional<QString> m_selectedAssignee;
    SendDest m_dest = SendDest::existing;
    QString m_newProjectName;
    bool m_loadingWorkspaces = true;
    bool m_loadingProjects = false;
    bool m_loadingTeams = false;
    bool m_loadingUsers = false;
    bool m_sending = false;
    std::optional<QString> m_error;
    quint64 m_startGeneration = 0;
    quint64 m_listGeneration = 0;

    QLabel *m_title = nullptr;
    SendTaskChecklistView *m_list = nullptr;
    QWidget *m_loadingRow = nullptr;
    TSpinner *m_spinner = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_pickers = nullptr;
    QList<QLabel *> m_rowTitles;
    QComboBox *m_workspacePicker = nullptr;
    TSegmented *m_destPicker = nullptr;
    QWidget *m_projectRow = nullptr;
    TSpinner *m_projectSpinner = nullptr;
    QComboBox *m_projectPicker = nullptr;
    QWidget *m_teamRow = nullptr;
    TSpinner *m_teamSpinner = nullptr;
    QComboBox *m_teamPicker = nullptr;
    QWidget *m_nameRow = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_myTasksNote = nullptr;
    QLabel *m_assigneeTitle = nullptr;
    TSpinner *m_assigneeSpinner = nullptr;
    QComboBox *m_assigneePicker = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_cancel = nullptr;
    AsanaBrandButton *m_sendButton = nullptr;
};
