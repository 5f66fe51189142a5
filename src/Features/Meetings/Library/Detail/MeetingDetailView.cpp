/*
 * A widget that shows one meeting: a header of actions above either a processing pane or a
 * splitter holding the transcript and the summary. Every redraw goes through refresh. It rereads
 * the record from the store, falling back to the snapshot it was built with, asks
 * MeetingDetailTexts for the layout and labels, and pushes a state struct into whichever pane is
 * visible. Store changes and integration status changes call it too. Outside work goes through
 * MeetingDetailHooks, where withDefaults fills empty members from shared services. Long actions
 * are coroutines that hold a QPointer to the view, check it after each await, and each action has
 * a flag that stops a second tap from starting a second run.
 */
#include "Features/Meetings/Library/Detail/MeetingDetailView.h"

#include "Core/Session/AuthSession.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Chat/MeetingChatSheet.h"
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"
#include "Features/Meetings/Library/Detail/MeetingStatusPane.h"
#include "Features/Meetings/Library/Detail/MeetingSummaryPane.h"
#include "Features/Meetings/Library/Detail/MeetingTranscriptPane.h"
#include "Features/Meetings/Library/Export/MeetingShareBuilder.h"
#include "Features/Meetings/Send/IntegrationSendSheets.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Platform/System/BrowserOpener.h"
#include "Platform/System/FileRevealer.h"
#include "Platform/System/SystemAppearance.h"
#include "Platform/Windows/Clipboard.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The divider between the transcript and the protocol: one hairline.
class HairlineHandle : public QSplitterHandle
{
public:
    // dark is read through a pointer at each paint, so a theme switch shows after an update
    // without replacing handles. The bool lives in the view's options, and the splitter is the
    // view's child.
    HairlineHandle(Qt::Orientation o, QSplitter *parent, const bool *dark)
        : QSplitterHandle(o, parent)
        , m_dark(dark)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), TTheme(*m_dark).hairlineStrong());
    }

private:
    const bool *m_dark;
};

class HairlineSplitter : public QSplitter
{
public:
    HairlineSplitter(const bool *dark, QWidget *parent)
        : QSplitter(Qt::Horizontal, parent)
        , m_dark(dark)
    {
    }

protected:
    // QSplitter calls this for each handle it creates, which is how every divider becomes a
    // hairline.
    QSplitterHandle *createHandle() override { return new HairlineHandle(orientation(), this, m_dark); }

private:
    const bool *m_dark;
};

// The hooks are taken by value and returned filled. onClose, openInWindow, openSettings and
// serverDelete stay as given: the view checks the first three before calling them and passes
// serverDelete on unchanged.
MeetingDetailHooks withDefaults(MeetingDetailHooks hooks)
{
    if (!hooks.resubmit)
        hooks.resubmit = [](QString id) { return MeetingCoordinator::shared().resubmit(std::move(id)); };
    if (!hooks.regenerateSummary)
        hooks.regenerateSummary
            = [](QString id) { return MeetingCoordinator::shared().regenerateSummary(std::move(id)); };
    if (!hooks.retryUploads)
        hooks.retryUploads = [] { MeetingUploadQueue::shared().drain(MeetingUploadQueue::DrainReason::manual); };
    if (!hooks.chooseSavePath)
        hooks.chooseSavePath = [](QWidget *parent, const QString &proposed) {
            // The proposed name is placed in the home directory; a cancelled dialog returns an
            // empty path.
            return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить .md"),
                QDir::home().filePath(proposed), QStringLiteral("Markdown (*.md)"));
        };
    if (!hooks.confirmDelete)
        hooks.confirmDelete = [](QWidget *parent, std::function<void(bool)> done) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Удалить встречу?"),
                QStringLiteral("Будут удалены аудио, транскрипт и протокол. Действие необратимо."),
                QMessageBox::NoButton, parent ? parent->window() : nullptr);
            // Plain text, so the fixed message is not read as markup.
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            QPushButton *remove = box->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
            QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
            // Cancel is both default and escape button, so pressing Enter or Escape never deletes.
            box->setDefaultButton(cancel);
            box->setEscapeButton(cancel);
            // finished fires however the box closes. clickedButton equals remove only when that
            // button was pressed, so any other dismissal reports false. The connection uses the
            // box as its context, so it ends with the box.
            QObject::connect(
                box, &QMessageBox::finished, box, [box, remove, done] { done(box->clickedButton() == remove); });
            // open() returns at once; the answer arrives later through done.
            box->open();
        };
    if (!hooks.showError)
        hooks.showError = [](QWidget *parent, const QString &message) {
            // Plain text and deleted on close, so any message string shows as written and the box
            // frees itself.
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Talvona"), message, QMessageBox::Ok,
                parent ? parent->window() : nullptr);
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        };
    if (!hooks.openUrl)
        hooks.openUrl = [](const QUrl &url) { BrowserOpener::openWebPage(url, AuthSession::shared().baseURL()); };
    if (!hooks.openChat)
        hooks.openChat = [](const MeetingChatOpening &request) {
            MeetingChatSheet::open(
                request.meetingId, request.meetingTitle, request.transcript, request.summary, request.parent);
        };
    if (!hooks.sendTo)
        hooks.sendTo = [](const MeetingSendRequest &request) {
            IntegrationSendSheets::Handlers handlers;
            handlers.onAsanaSent = request.asanaSent;
            handlers.onSlackSent = request.slackSent;
            handlers.onBitrixSent = request.bitrixSent;
            handlers.slackMetaLine = request.metaLine;
            // The enum maps to the sheet names; any value other than asana or slack gives
            // bitrix24.
            const QString name = request.target == MeetingSendRequest::Target::asana ? QStringLiteral("asana")
                : request.target == MeetingSendRequest::Target::slack                ? QStringLiteral("slack")
                                                                                     : QStringLiteral("bitrix24");
            // A null sheet is reported as false, so the view shows its own unavailable note.
            return IntegrationSendSheets::open(name, request.record, std::move(handlers), request.parent) != nullptr;
        };
    return hooks;
}

// Enabled or not, and faded when not: the text button has no disabled look of its own.
void setDimmedEnabled(QWidget *button, bool enabled)
{
    button->setEnabled(enabled);
    // An opacity effect already on the button is reused, so repeated calls do not stack. Any other
    // kind of effect is replaced.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    // A disabled button is drawn at 0.4 opacity.
    effect->setOpacity(enabled ? 1.0 : 0.4);
}

QString unavailableText(MeetingSendRequest::Target target)
{
    switch (target) {
    case MeetingSendRequest::Target::asana:
        return QStringLiteral("Отправка в Asana сейчас недоступна.");
    case MeetingSendRequest::Target::slack:
        return QStringLiteral("Отправка в Slack сейчас недоступна.");
    case MeetingSendRequest::Target::bitrix24:
        return QStringLiteral("Отправка в Bitrix24 сейчас недоступна.");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace

MeetingDetailView::MeetingDetailView(MeetingRecord record, Options options, MeetingDetailHooks hooks,
    MeetingStore *store, Integrations integrations, QWidget *parent)
    : QWidget(parent)
    , m_snapshot(std::move(record))
    , m_options(options)
    , m_hooks(withDefaults(std::move(hooks)))
    , m_store(store ? store : &MeetingStore::shared())
    , m_clients(integrations)
{
    // Each missing client falls back to its shared instance, so every client is non-null when it
    // is connected below and used in refresh.
    if (!m_clients.asana)
        m_clients.asana = &AsanaClient::shared();
    if (!m_clients.slack)
        m_clients.slack = &SlackClient::shared();
    if (!m_clients.bitrix)
        m_clients.bitrix = &Bitrix24Client::shared();

    setObjectName(QStringLiteral("meetingDetail"));
    setMinimumSize(700, 520);
    setAutoFillBackground(true);
    // Strong focus lets the view receive key presses such as Escape.
    setFocusPolicy(Qt::StrongFocus);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The header must exist before applyTheme and refresh, which set its labels and buttons.
    buildHeader();
    root->addWidget(m_header);
    m_divider = new THairline(m_options.dark, this);
    root->addWidget(m_divider);

    m_status = new MeetingStatusPane(this);
    m_status->onRetryUpload = [this] { retryUpload(); };
    m_status->onResubmit = [this] { resubmit(); };
    // The status pane and the split both stretch; refresh shows only one of them at a time.
    root->addWidget(m_status, 1);

    m_collapsedBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_collapsedBar);
    bar->setContentsMargins(18, 12, 18, 0);
    bar->addStretch(1);
    TButton::Options full;
    full.title = QStringLiteral("Показать полный диалог");
    full.dark = m_options.dark;
    full.size = TButton::TButtonSize::sm;
    full.action = [this] { showFullDialog(); };
    m_fullDialog = new TButton(full, m_collapsedBar);
    m_fullDialog->setObjectName(QStringLiteral("showFullDialog"));
    bar->addWidget(m_fullDialog);
    root->addWidget(m_collapsedBar);

    // The splitter reads m_options.dark by address, so setDark needs only an update to repaint its
    // handle.
    m_split = new HairlineSplitter(&m_options.dark, this);
    m_split->setObjectName(QStringLiteral("split"));
    // Neither pane can be dragged down to zero width.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_transcript = new MeetingTranscriptPane(m_options.dark, m_split);
    m_transcript->onStartRename = [this](const QString &id, const QString &name) { startRename(id, name); };
    m_transcript->onSaveRename = [this](const QString &id) { saveRename(id); };
    m_transcript->onCancelRename = [this] { cancelRename(); };
    // The draft is kept in the view, so each refresh hands it back to the pane when rows are
    // rebuilt.
    m_transcript->onDraftChanged = [this](const QString &draft) { m_renameDraft = draft; };
    m_summary = new MeetingSummaryPane(m_split);
    m_summary->actions.regenerate = [this] { regenerateSummary(); };
    m_summary->actions.sendAsana = [this] { tapSendAsana(); };
    m_summary->actions.resendAsana = [this] { openSendSheet(MeetingSendRequest::Target::asana); };
    // The link opens only if the last Asana send in this view returned a project URL; otherwise
    // the tap does nothing.
    m_summary->actions.openAsana = [this] {
        if (m_lastSendResult && m_lastSendResult->projectUrl)
            m_hooks.openUrl(*m_lastSendResult->projectUrl);
    };
    m_summary->actions.sendSlack = [this] { openSendSheet(MeetingSendRequest::Target::slack); };
    m_summary->actions.sendBitrix = [this] { openSendSheet(MeetingSendRequest::Target::bitrix24); };
    m_split->addWidget(m_transcript);
    m_split->addWidget(m_summary);
    // Stretch 52:36 shares extra width between the panes; setSizes gives the starting split of 520
    // and 360.
    m_split->setStretchFactor(0, 52);
    m_split->setStretchFactor(1, 36);
    m_split->setSizes({ 520, 360 });
    root->addWidget(m_split, 1);

    // Any store change redraws the screen from the live record.
    connect(m_store, &MeetingStore::meetingsChanged, this, &MeetingDetailView::refresh);
    // All three clients are cast to their common base so one connect covers each of them.
    for (IntegrationClientBase *client :
        { static_cast<IntegrationClientBase *>(m_clients.asana), static_cast<IntegrationClientBase *>(m_clients.slack),
            static_cast<IntegrationClientBase *>(m_clients.bitrix) })
        connect(client, &IntegrationClientBase::statusChanged, this, &MeetingDetailView::refresh);

    // The theme is applied before the first refresh, so the first paint already uses the palette.
    applyTheme();
    refresh();
}

MeetingDetailView::~MeetingDetailView() = default;

QWidget *MeetingDetailView::makeWindow(
    const MeetingRecord &record, bool collapseDialogByDefault, MeetingDetailHooks hooks, bool dark)
{
    // A parentless top-level window. It is returned without being shown.
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("meetingWindow"));
    // The title is cut to 200 characters.
    window->setWindowTitle(record.displayTitle().left(200));
    window->setMinimumSize(720, 520);
    window->resize(1100, 760);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(window);
    auto outerClose = hooks.onClose;
    // The owner's onClose is wrapped: the window closes first, skipped if it is already destroyed,
    // and then the owner's hook runs if there is one.
    hooks.onClose = [guard, outerClose] {
        if (guard)
            guard->close();
        if (outerClose)
            outerClose();
    };
    Options options;
    options.collapseDialogByDefault = collapseDialogByDefault;
    options.isWindowed = true;
    options.dark = dark;
    // A null store and empty integrations make the view use the shared store and clients.
    auto *view = new MeetingDetailView(record, options, std::move(hooks), nullptr, {}, window);
    layout->addWidget(view);
    // The window follows system appearance changes; the connection ends with the view.
    QObject::connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, view, &MeetingDetailView::setDark);
    view->setFocus();
    return window;
}

void MeetingDetailView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("detailHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new ElidingLabel(TFont::display(15, QFont::DemiBold), m_header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_meta = new ElidingLabel(TFont::display(11, QFont::Normal), m_header);
    m_meta->setObjectName(QStringLiteral("detailMeta"));
    titles->addWidget(m_title);
    titles->addWidget(m_meta);
    row->addLayout(titles, 1);

    const bool dark = m_options.dark;
    // Builds a header tool button wired to a member action and adds it to the row.
    auto tool = [&](DetailToolButton::Glyph glyph, const QString &name, const QString &tip, const QString &objectName,
                    void (MeetingDetailView::*action)()) {
        auto *b = new DetailToolButton(glyph, name, dark, m_header);
        b->setToolTip(tip);
        b->setObjectName(objectName);
        connect(b, &QAbstractButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    m_toggle = tool(DetailToolButton::Glyph::summaryOnly, QStringLiteral("Только протокол"),
        QStringLiteral("Развернуть протокол на всю ширину"), QStringLiteral("layoutToggle"),
        &MeetingDetailView::toggleSummaryFocus);
    m_window = tool(DetailToolButton::Glyph::window, QStringLiteral("Открыть в окне"),
        QStringLiteral("Открыть в отдельном окне — можно развернуть на весь экран"), QStringLiteral("openWindow"),
        &MeetingDetailView::openInWindow);
    m_reveal = tool(DetailToolButton::Glyph::folder, QStringLiteral("Показать в файловом менеджере"),
        QStringLiteral("Показать аудиофайл в файловом менеджере"), QStringLiteral("revealAudio"),
        &MeetingDetailView::revealAudio);

    TButton::Options chat;
    chat.title = QStringLiteral("Чат по созвону");
    chat.primary = true;
    chat.dark = dark;
    chat.size = TButton::TButtonSize::sm;
    chat.action = [this] { openChat(); };
    m_chat = new TButton(chat, m_header);
    m_chat->setObjectName(QStringLiteral("chat"));
    m_chat->setToolTip(QStringLiteral("Задать вопросы по этому созвону"));
    row->addWidget(m_chat);

    m_share = new DetailToolButton(DetailToolButton::Glyph::share, QStringLiteral("Поделиться"), dark, m_header);
    m_share->setObjectName(QStringLiteral("share"));
    m_share->setToolTip(QStringLiteral("Поделиться протоколом и диалогом (текст, копия/файл)"));
    // A fresh menu is built on each click. exec blocks until a choice is made, and the menu then
    // goes out of scope. It opens 2 px below the button.
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("shareMenu"));
        menu.addAction(QStringLiteral("Скопировать текст"), this, &MeetingDetailView::copyMarkdown);
        menu.addAction(QStringLiteral("Сохранить .md…"), this, &MeetingDetailView::saveMarkdown);
        menu.exec(m_share->mapToGlobal(QPoint(0, m_share->height() + 2)));
    });
    row->addWidget(m_share);

    m_delete = tool(DetailToolButton::Glyph::trash, QStringLiteral("Удалить"), QStringLiteral("Удалить эту встречу"),
        QStringLiteral("delete"), &MeetingDetailView::requestDelete);

    TButton::Options close;
    close.title = QStringLiteral("Закрыть");
    close.dark = dark;
    close.size = TButton::TButtonSize::sm;
    close.action = [this] { closeScreen(); };
    m_close = new TButton(close, m_header);
    m_close->setObjectName(QStringLiteral("close"));
    row->addWidget(m_close);
}

MeetingRecord MeetingDetailView::liveRecord() const
{
    // Once the store no longer holds the id, for example after a delete, the snapshot keeps the
    // screen filled.
    return m_store->record(m_snapshot.meetingId).value_or(m_snapshot);
}

void MeetingDetailView::setDark(bool dark)
{
    // An unchanged value returns early and skips a full restyle.
    if (dark == m_options.dark)
        return;
    m_options.dark = dark;
    for (DetailToolButton *b : { m_toggle, m_window, m_reveal, m_share, m_delete })
        b->setDark(dark);
    m_chat->setDark(dark);
    m_close->setDark(dark);
    m_fullDialog->setDark(dark);
    m_divider->setDark(dark);
    applyTheme();
    refresh();
}

void MeetingDetailView::applyTheme()
{
    const TTheme t(m_options.dark);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.windowBg());
    pal.setColor(QPalette::Base, t.windowBg());
    pal.setColor(QPalette::WindowText, t.text());
    pal.setColor(QPalette::Text, t.text());
    pal.setColor(QPalette::Button, t.cardBg());
    pal.setColor(QPalette::ButtonText, t.text());
    pal.setColor(QPalette::Highlight, t.accent());
    pal.setColor(QPalette::HighlightedText, TTheme::onAccent());
    pal.setColor(QPalette::PlaceholderText, t.textDim());
    setPalette(pal);
    m_title->setColor(t.text());
    m_meta->setColor(t.textMuted());
    DetailStyle::styleScrollBar(m_summary->verticalScrollBar(), t.textDim());
    DetailStyle::styleScrollBar(m_transcript->dialogue()->verticalScrollBar(), t.textDim());
    // Repaints the splitter so its handle picks up the new theme.
    m_split->update();
}

void MeetingDetailView::refresh()
{
    using MeetingDetailTexts::Layout;
    const MeetingRecord live = liveRecord();
    const bool result = MeetingDetailTexts::hasResult(live);
    m_layout
        = MeetingDetailTexts::layoutFor(live, m_summaryFocused, m_options.collapseDialogByDefault, m_showFullDialog);

    m_title->setText(live.displayTitle());
    m_meta->setText(MeetingDetailTexts::headerMetaLine(live));
    // The toggle shows only with a result, and is hidden when the dialog collapses by default.
    m_toggle->setVisible(result && !m_options.collapseDialogByDefault);
    if (m_summaryFocused) {
        m_toggle->setGlyph(DetailToolButton::Glyph::showDialog, QStringLiteral("Показать диалог"));
        m_toggle->setToolTip(QStringLiteral("Показать диалог и протокол"));
    } else {
        m_toggle->setGlyph(DetailToolButton::Glyph::summaryOnly, QStringLiteral("Только протокол"));
        m_toggle->setToolTip(QStringLiteral("Развернуть протокол на всю ширину"));
    }
    // The open-in-window button is hidden once the view is already in its own window.
    m_window->setVisible(!m_options.isWindowed);
    m_reveal->setVisible(live.hasLocalAudio());
    setDimmedEnabled(m_chat, MeetingDetailTexts::canChat(live));
    m_share->setEnabled(result);
    // Delete is disabled while a delete is running.
    m_delete->setEnabled(!m_deleting);

    m_status->setVisible(m_layout == Layout::status);
    m_collapsedBar->setVisible(m_layout == Layout::collapsed);
    // The split shows for summaryOnly, collapsed and split, but the transcript only for split, so
    // the other two show the summary alone.
    m_split->setVisible(m_layout != Layout::status);
    m_transcript->setVisible(m_layout == Layout::split);

    if (m_layout == Layout::status) {
        MeetingStatusPane::State s;
        s.state = MeetingDetailTexts::statusStateFor(live);
        s.failureMessage = live.failureMessage;
        s.hasLocalAudio = live.hasLocalAudio();
        s.isResubmitting = m_isResubmitting;
        s.dark = m_options.dark;
        m_status->show(s);
    } else {
        // The transcript is rebuilt only when it is visible.
        if (m_layout == Layout::split)
            m_transcript->show(live, m_renamingSpeakerId, m_renameDraft, m_options.dark);
        MeetingSummaryPane::State s;
        s.summary = live.summary;
        s.summaryFailed = live.summaryFailed();
        s.asanaSyncedAt = live.asanaSyncedAt;
        s.asanaProjectName = live.asanaProjectName;
        s.isResummarizing = m_isResummarizing;
        s.resummarizeError = m_resummarizeError;
        s.asana = m_clients.asana->status().state;
        s.slackConnected = m_clients.slack->isConnected();
        s.bitrixConnected = m_clients.bitrix->isConnected();
        // The project URL comes only from the last send made in this view.
        if (m_lastSendResult)
            s.asanaProjectUrl = m_lastSendResult->projectUrl;
        s.sendError = m_sendError;
        s.slackNote = m_slackSentNote;
        s.bitrixNote = m_bitrixSentNote;
        s.dark = m_options.dark;
        m_summary->show(s);
    }
    // Emitted after every redraw.
    Q_EMIT refreshed();
}

void MeetingDetailView::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the screen; Escape with modifiers goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeScreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes focus unless a child already has it.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(); // Escape reaches the screen; no button starts out ringed
    refresh(); // the audio file may have gone meanwhile
    // Each showing gets a new generation, so a loop from an earlier showing stops at its next
    // check.
    refreshStatuses(QPointer<MeetingDetailView>(this), ++m_showGeneration);
}

void MeetingDetailView::hideEvent(QHideEvent *event)
{
    ++m_showGeneration; // the refresh of this showing stops after its current request
    QWidget::hideEvent(event);
}

QCoro::Task<void> MeetingDetailView::refreshStatuses(QPointer<MeetingDetailView> view, quint64 generation)
{
    // One after the other, as long as this showing lasts.
    QPointer<AsanaClient> asana = view->m_clients.asana;
    QPointer<SlackClient> slack = view->m_clients.slack;
    QPointer<Bitrix24Client> bitrix = view->m_clients.bitrix;
    // True while the view is alive and no later show or hide has changed the generation.
    auto current = [&] { return view && view->m_showGeneration == generation; };
    // The first fetch runs without a check; the view is alive when showEvent starts this
    // coroutine.
    if (asana) {
        QCoro::Task<void> step = asana->fetchStatus();
        co_await step;
    }
    if (!current())
        co_return;
    if (slack) {
        QCoro::Task<void> step = slack->fetchStatus();
        co_await step;
    }
    if (!current())
        co_return;
    if (bitrix) {
        QCoro::Task<void> step = bitrix->fetchStatus();
        co_await step;
    }
}

void MeetingDetailView::closeScreen()
{
    // An empty onClose does nothing, so the screen stays open.
    if (m_hooks.onClose)
        m_hooks.onClose();
}

void MeetingDetailView::showError(const QString &message)
{
    // The last message is kept on the view before the hook shows it.
    m_lastError = message;
    m_hooks.showError(this, message);
}

// --- header actions

void MeetingDetailView::toggleSummaryFocus()
{
    // Only flips the flag; layoutFor decides what that means for the current record.
    m_summaryFocused = !m_summaryFocused;
    refresh();
}

void MeetingDetailView::showFullDialog()
{
    // Once set, it stays set for the life of this view.
    m_showFullDialog = true;
    refresh();
}

void MeetingDetailView::openInWindow()
{
    // closeScreen runs even when no window hook exists.
    if (m_hooks.openInWindow)
        m_hooks.openInWindow(liveRecord(), m_options.collapseDialogByDefault);
    closeScreen();
}

void MeetingDetailView::revealAudio()
{
    const MeetingRecord live = liveRecord();
    // If the audio file has gone, refresh hides the reveal button instead of trying to reveal it.
    if (!live.hasLocalAudio()) {
        refresh();
        return;
    }
    QPointer<MeetingDetailView> self(this);
    // The callback may arrive after the view is gone; self guards it.
    FileRevealer::shared().reveal(*live.localAudioPath, [self](bool shown) {
        if (self && !shown)
            self->showError(QStringLiteral("Не удалось открыть папку с аудиофайлом."));
    });
}

void MeetingDetailView::openChat()
{
    const MeetingRecord live = liveRecord();
    // The chat needs a transcript with segments.
    if (!MeetingDetailTexts::canChat(live) || !m_hooks.openChat)
        return;
    MeetingChatOpening request;
    request.meetingId = live.meetingId;
    request.meetingTitle = live.displayTitle();
    // canChat has already ensured a transcript, so the empty fallback is not used on this path.
    request.transcript = MeetingDetailTexts::transcriptPlainText(live).value_or(QString());
    if (live.summary)
        request.summary = live.summary->text;
    request.parent = this;
    m_hooks.openChat(request);
}

// Copies the markdown of the live record to the clipboard.
void MeetingDetailView::copyMarkdown() { Clipboard::shared().setText(MeetingShareBuilder::markdown(liveRecord())); }

void MeetingDetailView::saveMarkdown()
{
    // Only one save runs at a time; runSave clears the flag.
    if (m_saving)
        return;
    const MeetingRecord live = liveRecord();
    // The text is built from the record as it is when the dialog opens.
    const QString text = MeetingShareBuilder::markdown(live);
    const QString proposed = MeetingExportActions::sanitizedFileName(live.displayTitle()) + QStringLiteral(".md");
    QPointer<MeetingDetailView> self(this);
    const QString path = m_hooks.chooseSavePath(this, proposed);
    // The dialog may run its own event loop, during which the view can be destroyed; an empty path
    // means cancelled.
    if (!self || path.isEmpty())
        return;
    m_saving = true;
    // The task is started and not awaited; runSave handles its outcome.
    runSave(self, path, text);
}

QCoro::Task<void> MeetingDetailView::runSave(QPointer<MeetingDetailView> view, QString path, QString text)
{
    QCoro::Task<std::optional<QString>> saving = MeetingExportActions::saveText(path, text);
    const std::optional<QString> error = co_await saving;
    if (!view)
        co_return;
    view->m_saving = false;
    if (error)
        view->showError(*error);
}

void MeetingDetailView::requestDelete()
{
    // Checked again in the callback, because two confirmations can be open before either is
    // answered.
    if (m_deleting)
        return;
    QPointer<MeetingDetailView> self(this);
    m_hooks.confirmDelete(this, [self](bool confirmed) {
        if (!self || !confirmed || self->m_deleting)
            return;
        self->m_deleting = true;
        // Refresh greys out the delete button while the delete runs.
        self->refresh();
        runDelete(self, self->liveRecord().meetingId);
    });
}

QCoro::Task<void> MeetingDetailView::runDelete(QPointer<MeetingDetailView> view, QString meetingId)
{
    // The store and serverDelete are copied before the await, because the view may be destroyed
    // during the delete.
    MeetingStore *store = view->m_store;
    const MeetingExportActions::ServerDelete serverDelete = view->m_hooks.serverDelete;
    QCoro::Task<std::optional<QString>> deleting = MeetingExportActions::deleteMeeting(*store, meetingId, serverDelete);
    const std::optional<QString> error = co_await deleting;
    if (!view)
        co_return;
    // The flag is cleared on either outcome; a failure re-enables delete and reports the error.
    view->m_deleting = false;
    if (error) {
        view->refresh();
        view->showError(*error);
        co_return;
    }
    // On success the screen closes.
    view->closeScreen();
}

// --- processing pane

void MeetingDetailView::retryUpload() { m_hooks.retryUploads(); }

void MeetingDetailView::resubmit()
{
    if (m_isResubmitting)
        return;
    // refresh passes the flag to the status pane; it also blocks a second resubmit.
    m_isResubmitting = true;
    refresh();
    runResubmit(QPointer<MeetingDetailView>(this), liveRecord().meetingId);
}

QCoro::Task<void> MeetingDetailView::runResubmit(QPointer<MeetingDetailView> view, QString meetingId)
{
    QCoro::Task<void> work = view->m_hooks.resubmit(meetingId);
    co_await work;
    if (!view)
        co_return;
    // Cleared only if the view still exists; refresh then shows whatever the store now holds.
    view->m_isResubmitting = false;
    view->refresh();
}

// --- summary pane

void MeetingDetailView::regenerateSummary()
{
    if (m_isResummarizing)
        return;
    m_isResummarizing = true;
    // The previous error is cleared so it does not show during the new run.
    m_resummarizeError.reset();
    refresh();
    runRegenerate(QPointer<MeetingDetailView>(this), liveRecord().meetingId);
}

QCoro::Task<void> MeetingDetailView::runRegenerate(QPointer<MeetingDetailView> view, QString meetingId)
{
    QCoro::Task<void> work = view->m_hooks.regenerateSummary(meetingId);
    co_await work;
    if (!view)
        co_return;
    // The store is read directly; if the record has gone, no error is set.
    const auto record = view->m_store->record(meetingId);
    if (record && record->summaryFailed())
        view->m_resummarizeError = QStringLiteral("Не удалось собрать сводку. Попробуйте позже.");
    view->m_isResummarizing = false;
    view->refresh();
}

// --- send controls

void MeetingDetailView::tapSendAsana()
{
    // Clears the error left by an earlier attempt.
    m_sendError.reset();
    if (m_clients.asana->isConnected()) {
        openSendSheet(MeetingSendRequest::Target::asana);
        return;
    }
    // Refresh removes the cleared error before settings open.
    refresh();
    if (m_hooks.openSettings)
        m_hooks.openSettings(QStringLiteral("integrations"));
    // Fetching the status lets statusChanged trigger a refresh once Asana reports its state again.
    runAsanaRefresh(QPointer<AsanaClient>(m_clients.asana));
}

QCoro::Task<void> MeetingDetailView::runAsanaRefresh(QPointer<AsanaClient> asana)
{
    if (!asana)
        co_return;
    QCoro::Task<void> step = asana->fetchStatus();
    co_await step;
}

void MeetingDetailView::openSendSheet(MeetingSendRequest::Target target)
{
    const MeetingRecord live = liveRecord();
    MeetingSendRequest request;
    request.target = target;
    request.meetingId = live.meetingId;
    request.title = live.displayTitle();
    if (live.summary) {
        request.summaryText = live.summary->text;
        request.keyPoints = live.summary->keyPoints;
    }
    request.tasks = MeetingDetailTexts::sendableTasks(live);
    request.metaLine = MeetingDetailTexts::slackMetaLine(live);
    request.record = live;
    request.parent = this;
    // Each callback goes through a QPointer, so a result arriving after the view is gone does
    // nothing.
    QPointer<MeetingDetailView> self(this);
    request.asanaSent = [self](const AsanaSendResult &r) {
        if (self)
            self->handleAsanaSent(r);
    };
    request.slackSent = [self](const SlackPostResult &r) {
        if (self)
            self->handleSlackSent(r);
    };
    request.bitrixSent = [self](const BitrixSendResult &r) {
        if (self)
            self->handleBitrixSent(r);
    };
    // When a sheet opened, the outcome arrives later through the callbacks.
    if (m_hooks.sendTo(request))
        return;
    // No sheet for this service in this build: say so where its outcome shows.
    const QString text = unavailableText(target);
    // Each target reports where its outcome normally shows: Asana as an inline error, Slack as an
    // error dialog after clearing the old note, Bitrix24 as a failed note.
    switch (target) {
    case MeetingSendRequest::Target::asana:
        m_sendError = text;
        break;
    case MeetingSendRequest::Target::slack:
        m_slackSentNote.reset();
        showError(text);
        break;
    case MeetingSendRequest::Target::bitrix24:
        m_bitrixSentNote = MeetingDetailTexts::Note { text, true };
        break;
    }
    refresh();
}

void MeetingDetailView::handleAsanaSent(const AsanaSendResult &result)
{
    // Kept for the openAsana link and the project URL in the summary pane.
    m_lastSendResult = result;
    m_sendError = MeetingDetailTexts::asanaSendError(result);
    // The record is marked only when at least one task was created.
    if (!result.created.isEmpty())
        runAsanaRecord(m_store, liveRecord().meetingId, result);
    refresh();
}

QCoro::Task<void> MeetingDetailView::runAsanaRecord(MeetingStore *store, QString meetingId, AsanaSendResult result)
{
    QPointer<MeetingStore> guard(store);
    try {
        // The lambda holds its own copy of the result, because the update may run after this frame
        // has moved on.
        QCoro::Task<void> update = store->update(meetingId, [result](MeetingRecord &r) {
            r.asanaSyncedAt = QDateTime::currentDateTimeUtc();
            r.asanaTaskGids = result.createdGids();
            r.asanaProjectName = result.projectName;
        });
        co_await update;
    } catch (...) {
        // The notes already tell the send's outcome; the record keeps its old marks.
    }
}

void MeetingDetailView::handleSlackSent(const SlackPostResult &result)
{
    // Replaces any earlier Slack note.
    m_slackSentNote = MeetingDetailTexts::slackSentNote(result);
    refresh();
}

void MeetingDetailView::handleBitrixSent(const BitrixSendResult &result)
{
    // Replaces any earlier Bitrix24 note.
    m_bitrixSentNote = MeetingDetailTexts::bitrixSentNote(result);
    refresh();
}

// --- speakers

void MeetingDetailView::startRename(const QString &speakerId, const QString &shownName)
{
    m_renamingSpeakerId = speakerId;
    // The draft starts as the name currently shown.
    m_renameDraft = shownName;
    refresh();
}

void MeetingDetailView::cancelRename()
{
    m_renamingSpeakerId.reset();
    m_renameDraft.clear();
    refresh();
}

void MeetingDetailView::saveRename(const QString &speakerId)
{
    QString name = m_renameDraft;
    // Spaces and tabs only; a line break typed into the name stays.
    qsizetype start = 0;
    // For example "  Анна\t" becomes "Анна", and a draft of only spaces becomes empty.
    while (start < name.size() && (name[start] == u' ' || name[start] == u'\t'))
        ++start;
    qsizetype end = name.size();
    while (end > start && (name[end - 1] == u' ' || name[end - 1] == u'\t'))
        --end;
    name = name.mid(start, end - start);
    // Edit mode ends before the store write; the new name appears when the store's meetingsChanged
    // triggers a refresh.
    m_renamingSpeakerId.reset();
    m_renameDraft.clear();
    refresh();
    runRename(m_store, liveRecord().meetingId, speakerId, name);
}

QCoro::Task<void> MeetingDetailView::runRename(MeetingStore *store, QString meetingId, QString speakerId, QString name)
{
    try {
        QCoro::Task<void> update = store->update(meetingId, [speakerId, name](MeetingRecord &r) {
            // An empty name removes the custom name for that speaker id instead of storing an
            // empty one.
            if (name.isEmpty())
                r.speakerNames.remove(speakerId);
            else
                r.speakerNames.insert(speakerId, name);
        });
        co_await update;
    } catch (...) {
        // Not reported: the row keeps the name the store holds.
    }
}
