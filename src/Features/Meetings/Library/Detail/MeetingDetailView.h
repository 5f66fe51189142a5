#pragma once

#include "Core/Integrations/AsanaClient.h"
#include "Core/Integrations/Bitrix24Client.h"
#include "Core/Integrations/SlackClient.h"
#include "Features/Meetings/Library/Detail/MeetingDetailHooks.h"
#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class DetailToolButton;
class ElidingLabel;
class MeetingStatusPane;
class MeetingStore;
class MeetingSummaryPane;
class MeetingTranscriptPane;
class QSplitter;
class TButton;
class THairline;

struct MeetingDetailOptions
{
    bool collapseDialogByDefault = false;
    bool isWindowed = false;
    bool dark = false;
};

// The integration clients a detail screen observes; the shared ones when null.
struct MeetingDetailIntegrations
{
    AsanaClient *asana = nullptr;
    SlackClient *slack = nullptr;
    Bitrix24Client *bitrix = nullptr;
};

// The screen of one recorded meeting: the header (title, facts, toolbar with
// the layout toggle, own window, audio in the file manager, chat, export and
// delete) and under it the transcript and the protocol side by side, the
// protocol alone, the protocol with a button to reveal the dialogue, or the
// processing pane while there is no result. It shows the store's live record
// of the meeting and follows every change of it; when the store no longer
// holds the meeting, the record it was opened with. Used as a sheet's content
// and as a meeting window's content. Interface thread.
class MeetingDetailView : public QWidget
{
    Q_OBJECT

public:
    using Options = MeetingDetailOptions;
    using Integrations = MeetingDetailIntegrations;

    MeetingDetailView(MeetingRecord record, Options options, MeetingDetailHooks hooks, MeetingStore *store = nullptr,
        Integrations integrations = {}, QWidget *parent = nullptr);
    ~MeetingDetailView() override;

    // Builds a meeting window around the screen: 1100 x 760, at least 720 x 520,
    // closed by "Закрыть" and Escape. `extraClose` runs when the window closes.
    static QWidget *makeWindow(
        const MeetingRecord &record, bool collapseDialogByDefault, MeetingDetailHooks hooks, bool dark);

    void setDark(bool dark);
    MeetingRecord liveRecord() const;
    MeetingDetailTexts::Layout layout() const { return m_layout; }
    const QString &meetingId() const { return m_snapshot.meetingId; }

    // The screen's actions, as the toolbar and panes call them.
    void toggleSummaryFocus();
    void showFullDialog();
    void openInWindow();
    void revealAudio();
    void openChat();
    void copyMarkdown();
    void saveMarkdown();
    void requestDelete();
    void resubmit();
    void regenerateSummary();
    void retryUpload();
    void tapSendAsana();
    void openSendSheet(MeetingSendRequest::Target target);
    void startRename(const QString &speakerId, const QString &shownName);
    void saveRename(const QString &speakerId);
    void cancelRename();

    // Results the send sheets report.
    void handleAsanaSent(const AsanaSendResult &result);
    void handleSlackSent(const SlackPostResult &result);
    void handleBitrixSent(const BitrixSendResult &result);

    // View state, for tests.
    bool summaryFocused() const { return m_summaryFocused; }
    bool isResubmitting() const { return m_isResubmitting; }
    bool isResummarizing() const { return m_isResummarizing; }
    bool isDeleting() const { return m_deleting; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> renamingSpeakerId() const { return m_renamingSpeakerId; }
    QString renameDraft() const { return m_renameDraft; }
    std::optional<QString> sendError() const { return m_sendError; }
    std::optional<QString> slackNote() const { return m_slackSentNote; }
    std::optional<MeetingDetailTexts::Note> bitrixNote() const { return m_bitrixSentNote; }
    // The last error shown to the user (save, delete, reveal).
    std::optional<QString> lastError() const { return m_lastError; }

    MeetingTranscriptPane *transcriptPane() const { return m_transcript; }
    MeetingSummaryPane *summaryPane() const { return m_summary; }
    MeetingStatusPane *statusPane() const { return m_status; }

    QSize sizeHint() const override { return { 1000, 680 }; }

Q_SIGNALS:
    // After every redraw from the record or the view state.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildHeader();
    void refresh();
    void applyTheme();
    void showError(const QString &message);
    void closeScreen();
    static QCoro::Task<void> refreshStatuses(QPointer<MeetingDetailView> view, quint64 generation);
    static QCoro::Task<void> runResubmit(QPointer<MeetingDetailView> view, QString meetingId);
    static QCoro::Task<void> runRegenerate(QPointer<MeetingDetailView> view, QString meetingId);
    static QCoro::Task<void> runDelete(QPointer<MeetingDetailView> view, QString meetingId);
    static QCoro::Task<void> runSave(QPointer<MeetingDetailView> view, QString path, QString text);
    static QCoro::Task<void> runRename(MeetingStore *store, QString meetingId, QString speakerId, QString name);
    static QCoro::Task<void> runAsanaRecord(MeetingStore *store, QString meetingId, AsanaSendResult result);
    static QCoro::Task<void> runAsanaRefresh(QPointer<AsanaClient> asana);

    MeetingRecord m_snapshot;
    Options m_options;
    MeetingDetailHooks m_hooks;
    MeetingStore *m_store;
    Integrations m_clients;

    // View state, reset with every new screen.
    std::optional<QString> m_renamingSpeakerId;
    QString m_renameDraft;
    bool m_showFullDialog = false;
    bool m_summaryFocused = false;
    std::optional<AsanaSendResult> m_lastSendResult;
    std::optional<QString> m_sendError;
    std::optional<QString> m_slackSentNote;
    std::optional<MeetingDetailTexts::Note> m_bitrixSentNote;
    bool m_isResubmitting = false;
    bool m_isResummarizing = false;
    std::optional<QString> m_resummarizeError;
    bool m_deleting = false;
    bool m_saving = false;
    std::optional<QString> m_lastError;
    quint64 m_showGeneration = 0;
    MeetingDetailTexts::Layout m_layout = MeetingDetailTexts::Layout::status;

    QWidget *m_header = nullptr;
    ElidingLabel *m_title = nullptr;
    ElidingLabel *m_meta = nullptr;
    DetailToolButton *m_toggle = nullptr;
    DetailToolButton *m_window = nullptr;
    DetailToolButton *m_reveal = nullptr;
    TButton *m_chat = nullptr;
    DetailToolButton *m_share = nullptr;
    DetailToolButton *m_delete = nullptr;
    TButton *m_close = nullptr;
    THairline *m_divider = nullptr;
    MeetingStatusPane *m_status = nullptr;
    QWidget *m_collapsedBar = nullptr;
    TButton *m_fullDialog = nullptr;
    QSplitter *m_split = nullptr;
    MeetingTranscriptPane *m_transcript = nullptr;
    MeetingSummaryPane *m_summary = nullptr;
};
