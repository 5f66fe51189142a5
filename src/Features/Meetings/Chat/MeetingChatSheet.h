#pragma once

#include "Features/Meetings/Chat/MeetingChatClient.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class MeetingChatBubbleView;
class THairline;

// The chat about one recorded meeting: the user asks free-form questions and
// reads the answers as they stream in. Every question goes to the backend
// with the meeting's transcript, title and summary and the conversation so
// far; answers that failed are kept on screen but never sent back as the
// assistant's words. The conversation lives only as long as the sheet.
// Stop, "Закрыть", Escape and any dismissal abort the answer being streamed.
// Main thread only.
class MeetingChatSheet : public QWidget
{
    Q_OBJECT

public:
    enum class ChatRole { user, assistant };
    struct ChatBubble
    {
        QUuid id;
        ChatRole role = ChatRole::user;
        QString text;
        bool failed = false;
    };

    struct Inputs
    {
        QString meetingId;
        QString meetingTitle; // shown in the header; sent as the title
        QString transcript; // the meeting as plain text; may be empty
        std::optional<QString> summary; // absent without a summary
        std::function<void()> onClose; // the presenter hides the sheet
    };

    static constexpr int kMinWidth = 580, kMinHeight = 540, kIdealWidth = 640, kIdealHeight = 640;

    explicit MeetingChatSheet(
        Inputs inputs, MeetingChatClient &client = MeetingChatClient::shared(), QWidget *parent = nullptr);
    ~MeetingChatSheet() override;

    // Opens the sheet in a dialog of its own, window-modal over `parent`, and
    // returns the dialog. The dialog deletes itself when closed; closing it in
    // any way aborts a streaming answer.
    static QDialog *open(const QString &meetingId, const QString &meetingTitle, const QString &transcript,
        const std::optional<QString> &summary, QWidget *parent);

    static const QStringList &suggestions();
    static QString roleName(ChatRole role);

    // State, for tests and the presenter.
    const QList<ChatBubble> &messages() const { return m_messages; }
    bool isStreaming() const { return m_isStreaming; }
    QString input() const;
    void setInput(const QString &text);
    bool canSend() const;
    // What the next question would carry before itself: every bubble but the
    // failed ones, oldest first.
    QList<MeetingChatClient::Message> history() const;

    // The question field, the send button and the suggestions call this.
    void send(const QString &question);
    // The stop button: aborts the answer; its ending does the rest.
    void stop();
    // "Закрыть" and Escape: aborts the answer and asks the presenter to close.
    void closeSheet();

    // Parts, for tests.
    QPlainTextEdit *questionField() const { return m_field; }
    QAbstractButton *sendButton() const { return m_sendButton; }
    QList<QAbstractButton *> suggestionButtons() const { return m_suggestionButtons; }
    QScrollArea *thread() const { return m_scroll; }
    QLabel *titleLabel() const { return m_titleLabel; }
    MeetingChatBubbleView *bubbleView(int index) const { return m_bubbleViews.value(index); }
    bool showsEmptyState() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> runStream(QUuid target, quint64 generation, QList<MeetingChatClient::Message> history);
    void apply(const QUuid &target, const MeetingChatEvent &event);
    std::optional<int> index(const QUuid &id) const;
    void fail(const QUuid &id, const QString &message);
    void reconcileEmpty(const QUuid &id);
    void dropIfEmpty(const QUuid &id);
    void cancelStream();

    QWidget *header();
    QWidget *threadArea();
    QWidget *emptyState();
    MeetingChatBubbleView *bubble(const ChatBubble &b);
    QWidget *inputBar();

    void appendBubble(const ChatBubble &b);
    void showBubble(int i);
    void refresh();
    void applyTheme();
    void fitField();
    void scrollToEnd(bool animated);
    void applyScroll();

    Inputs m_in;
    MeetingChatClient &m_client;

    QList<ChatBubble> m_messages;
    bool m_isStreaming = false;
    quint64 m_generation = 0;
    std::function<void()> m_cancel; // stops the running stream

    QLabel *m_titleLabel = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_glyph = nullptr;
    QPushButton *m_closeButton = nullptr;
    QList<THairline *> m_dividers;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_threadContent = nullptr;
    QVBoxLayout *m_threadColumn = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QList<QAbstractButton *> m_suggestionButtons;
    QList<MeetingChatBubbleView *> m_bubbleViews;
    QPlainTextEdit *m_field = nullptr;
    QAbstractButton *m_sendButton = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    enum class Scroll { none, instant, animated };
    Scroll m_pendingScroll = Scroll::none;
    bool m_scrollQueued = false;
};
