#pragma once

#include "Core/Integrations/Bitrix24Client.h"
#include "Features/Meetings/Model/MeetingTask.h"
#include "Features/Meetings/Send/SendTaskChecklist.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Bitrix24BrandButton;
class QComboBox;
class QLabel;
class QPushButton;
class SendTaskChecklistView;
class TSpinner;

// The sheet that sends a meeting's ticked tasks to the connected Bitrix24
// portal: an optional work group (shown as a project) and the responsible
// person, both preselected from what the backend last reported. A push that
// left tasks uncreated is a failure shown in the sheet, never a send. The
// sheet never sees the portal's webhook address. It never closes itself: it
// asks through onClose. Main thread only.
class Bitrix24SendSheet : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString meetingId;
        QString meetingTitle;
        QList<MeetingTask> tasks;
        std::function<void(const BitrixSendResult &)> onSent; // once, after every task was created
        std::function<void()> onClose;
        // After a push that created some of the tasks but not all: the sheet
        // stays open with its error, the created tasks unticked. Optional.
        std::function<void(const BitrixSendResult &)> onPartlySent;
    };

    explicit Bitrix24SendSheet(
        Inputs inputs, Bitrix24Client &client = Bitrix24Client::shared(), QWidget *parent = nullptr);

    // State, for tests and the presenter.
    bool isLoading() const { return m_loadingGroups || m_loadingUsers; }
    bool isSending() const { return m_sending; }
    bool canSend() const;
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> selectedGroup() const { return m_selectedGroup; }
    std::optional<QString> selectedResponsible() const { return m_selectedResponsible; }
    QString titleText() const;
    const SendTaskChecklist &checklist() const { return m_checklist; }

    // The user's choices, as the pickers make them.
    void chooseGroup(const std::optional<QString> &id);
    void chooseResponsible(const std::optional<QString> &id);
    // The send button's action.
    void send();

    // How a user is listed: name, else e-mail, else id.
    static QString userLabel(const BitrixUser &user);

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> load();
    static QCoro::Task<void> push(QPointer<Bitrix24SendSheet> sheet, Bitrix24Client *client, BitrixTaskPush push,
        QList<MeetingTask> sent, Inputs callbacks);
    void takeIncomplete(const BitrixSendResult &result, const QList<MeetingTask> &sent);
    void refresh();
    void applyTheme();

    Inputs m_in;
    Bitrix24Client &m_client;
    SendTaskChecklist m_checklist;

    QList<BitrixGroup> m_groups;
    QList<BitrixUser> m_users;
    std::optional<QString> m_selectedGroup;
    std::optional<QString> m_selectedResponsible;
    bool m_loadingGroups = true;
    bool m_loadingUsers = true;
    bool m_sending = false;
    std::optional<QString> m_error;
    quint64 m_loadGeneration = 0;

    QLabel *m_title = nullptr;
    SendTaskChecklistView *m_list = nullptr;
    QList<QLabel *> m_rowTitles;
    TSpinner *m_groupSpinner = nullptr;
    QComboBox *m_groupPicker = nullptr;
    TSpinner *m_userSpinner = nullptr;
    QComboBox *m_userPicker = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_cancel = nullptr;
    Bitrix24BrandButton *m_sendButton = nullptr;
};
