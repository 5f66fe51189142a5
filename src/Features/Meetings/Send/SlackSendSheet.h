#pragma once

#include "Core/Integrations/SlackClient.h"
#include "Features/Meetings/Model/MeetingTask.h"
#include "Features/Meetings/Send/SendTaskChecklist.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class SendTaskChecklistView;
class SlackBrandButton;
class TSpinner;

// The sheet that posts one meeting to a Slack channel: the tasks to go with
// it, the channel (the last one used is chosen first), a warning for a
// private channel the bot is not in, and the send. A failure keeps the sheet
// open with one red line; a post Slack did not accept is such a failure.
// The sheet never closes itself: it asks through onClose. Main thread only.
class SlackSendSheet : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString meetingId;
        QString title;
        std::optional<QString> summaryText;
        QStringList keyPoints;
        QList<MeetingTask> tasks;
        std::optional<QString> metaLine;
        std::function<void(const SlackPostResult &)> onSent; // once, after a delivered post
        std::function<void()> onClose;
    };

    explicit SlackSendSheet(Inputs inputs, SlackClient &client = SlackClient::shared(), QWidget *parent = nullptr);

    // State, for tests and the presenter.
    bool isLoadingChannels() const { return m_loadingChannels; }
    bool isSending() const { return m_sending; }
    bool canSend() const { return !m_sending && m_selectedChannel.has_value(); }
    std::optional<QString> selectedChannel() const { return m_selectedChannel; }
    std::optional<QString> error() const { return m_error; }
    bool showsPrivateWarning() const;
    const SendTaskChecklist &checklist() const { return m_checklist; }

    // Chooses a channel by id; none chooses "Выберите канал".
    void chooseChannel(const std::optional<QString> &channelId);
    // The send button's action.
    void send();

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> loadChannels();
    static QCoro::Task<void> post(QPointer<SlackSendSheet> sheet, SlackClient *client, SlackPost post,
        std::function<void(const SlackPostResult &)> onSent, std::function<void()> onClose);
    void refresh();
    void applyTheme();

    Inputs m_in;
    SlackClient &m_client;
    SendTaskChecklist m_checklist;

    QList<SlackChannel> m_channels;
    std::optional<QString> m_selectedChannel;
    bool m_loadingChannels = true;
    bool m_sending = false;
    std::optional<QString> m_error;
    quint64 m_loadGeneration = 0;

    QLabel *m_title = nullptr;
    SendTaskChecklistView *m_list = nullptr;
    QWidget *m_loadingRow = nullptr;
    TSpinner *m_spinner = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_channelRow = nullptr;
    QLabel *m_channelLabel = nullptr;
    QComboBox *m_picker = nullptr;
    QWidget *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_cancel = nullptr;
    SlackBrandButton *m_sendButton = nullptr;
};
