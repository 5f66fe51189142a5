/*
 * Shows and drives the sheet that posts a meeting to a Slack channel: an optional task checklist,
 * a channel picker filled by an asynchronous load, a private-channel warning, an error line and
 * the send button. State lives in a few fields (channels, selected id, loading, sending, error).
 * Every change passes through refresh, which rebuilds the picker, shows the right rows, sets the
 * button and refits the height, then emits stateChanged. Showing the sheet seeds the ticks and
 * starts a channel load. send builds a post from the ticked tasks and hands it to a static
 * coroutine that may finish after the sheet is gone.
 */
#include "Features/Meetings/Send/SlackSendSheet.h"

#include "DesignSystem/Brand/SlackBrandButton.h"
#include "DesignSystem/Brand/SlackMark.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Send/IntegrationTasks.h"
#include "Features/Meetings/Send/SendSheetStyle.h"
#include "Features/Meetings/Send/SendTaskChecklistView.h"
#include "Platform/System/SystemAppearance.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 460;
const QColor kWarningColor(0xE5, 0xA0, 0x2D);

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wrap = false)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
    return l;
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// The picker's mark of a channel: a lock for a private one, "#" otherwise.
QIcon channelIcon(bool isPrivate, const QColor &color)
{
    // A 32×32 pixmap at ratio 2 is 16×16 logical units, matching the 16-unit rectangle the "#" is
    // centred in.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (isPrivate) {
        // The lock is drawn 12 units square, inset by 2 on each side of the 16-unit icon.
        TIconPainter::paintInFrame(p, TIcon::lock, QRectF(2, 2, 12, 12), color);
    } else {
        p.setPen(color);
        p.setFont(TFont::display(11, QFont::Bold));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("#"));
    }
    return QIcon(pixmap);
}

} // namespace

SlackSendSheet::SlackSendSheet(Inputs inputs, SlackClient &client, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_client(client)
    , m_checklist(m_in.tasks)
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // The width is fixed and the height follows the content (see refresh).
    column->setSizeConstraint(QLayout::SetNoConstraint);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SlackMark(20, this));
    m_title = label(QStringLiteral("Отправить конспект в Slack"), TFont::display(15, QFont::DemiBold), this);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    // Unlike the task sheets, Slack shows the list whenever there are tasks.
    if (!m_in.tasks.isEmpty()) {
        // The view points at the member checklist, which lives as long as the sheet. false leaves
        // out the quote lines.
        m_list = new SendTaskChecklistView(&m_checklist, false, this);
        // A tick change is passed on as stateChanged without a refresh; canSend does not depend on
        // the ticks.
        connect(m_list, &SendTaskChecklistView::selectionChanged, this, &SlackSendSheet::stateChanged);
        column->addWidget(m_list);
    }

    m_loadingRow = new QWidget(this);
    auto *loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    // The spinner starts with a default QColor; applyTheme gives it the muted text colour.
    m_spinner = new TSpinner(12, QColor(), m_loadingRow);
    loading->addWidget(m_spinner);
    m_loadingText = label(QStringLiteral("Загружаем каналы…"), TFont::display(12), m_loadingRow);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    column->addWidget(m_loadingRow);

    m_empty
        = label(QStringLiteral("Не нашли каналов в вашем рабочем пространстве Slack."), TFont::display(12), this, true);
    column->addWidget(m_empty);

    m_channelRow = new QWidget(this);
    auto *channel = new QVBoxLayout(m_channelRow);
    channel->setContentsMargins(0, 0, 0, 0);
    channel->setSpacing(8);
    auto *pick = new QHBoxLayout;
    pick->setSpacing(12);
    m_channelLabel = label(QStringLiteral("Канал"), TFont::display(12.5, QFont::Medium), m_channelRow);
    pick->addWidget(m_channelLabel);
    pick->addStretch(1);
    m_picker = new QComboBox(m_channelRow);
    m_picker->setMaximumWidth(260);
    m_picker->setAccessibleName(QStringLiteral("Канал"));
    pick->addWidget(m_picker);
    channel->addLayout(pick);
    m_warning = new QWidget(m_channelRow);
    auto *warn = new QHBoxLayout(m_warning);
    warn->setContentsMargins(0, 0, 0, 0);
    warn->setSpacing(8);
    warn->addWidget(new TIconView(TIcon::info, 12, kWarningColor, m_warning), 0, Qt::AlignTop);
    m_warningText = label(QStringLiteral("Бот не в этом приватном канале — добавьте приложение Talvona в канал, "
                                         "иначе отправка не пройдёт."),
        TFont::display(11.5), m_warning, true);
    warn->addWidget(m_warningText, 1);
    channel->addWidget(m_warning);
    column->addWidget(m_channelRow);
    // activated fires only on a user's choice, not on the setCurrentIndex calls in refresh, so
    // rebuilding the picker does not loop back here. The placeholder at index 0 has no data and
    // maps to no channel.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_picker->itemData(index);
        chooseChannel(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });

    m_errorLine = label(QString(), TFont::display(12), this, true);
    column->addWidget(m_errorLine);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Cancel only asks the owner to close; the sheet never hides itself.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_in.onClose)
            m_in.onClose();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape goes through the Cancel button, so both paths run the same onClose request.
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    buttons->addWidget(m_cancel);
    // The click calls send, which checks canSend again before doing anything.
    m_sendButton = new SlackBrandButton({ QStringLiteral("Отправить"), false, false, true, [this] { send(); } }, this);
    // The opacity effect lets refresh dim the button to half opacity while it cannot send.
    m_sendButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_sendButton));
    buttons->addWidget(m_sendButton);
    column->addLayout(buttons);

    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, [this] { applyTheme(); });
    applyTheme();
    // m_loadingChannels starts true, so this first refresh shows the loading row until the first
    // load returns.
    refresh();
}

bool SlackSendSheet::showsPrivateWarning() const
{
    if (!m_selectedChannel)
        return false;
    for (const SlackChannel &c : m_channels) {
        if (c.id == *m_selectedChannel)
            return c.isPrivate && !c.isMember;
    }
    return false;
}

void SlackSendSheet::chooseChannel(const std::optional<QString> &channelId)
{
    // The id is stored as given; refresh then selects it in the picker, or shows the placeholder
    // if it is not there.
    m_selectedChannel = channelId;
    refresh();
}

void SlackSendSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show reloads the channels, but startSelection seeds ticks only the first time;
    // syncChecks makes the boxes match the model.
    m_checklist.startSelection();
    if (m_list)
        m_list->syncChecks();
    loadChannels();
}

QCoro::Task<void> SlackSendSheet::loadChannels()
{
    QPointer<SlackSendSheet> self(this);
    // Each load takes a new generation number, so a reply from an older load is dropped after the
    // await.
    const quint64 generation = ++m_loadGeneration;
    // Loading is set and shown before the await, which swaps the channel row for the spinner row.
    m_loadingChannels = true;
    refresh();
    std::optional<QList<SlackChannel>> channels;
    std::optional<QString> failure;
    try {
        channels = co_await m_client.fetchChannels();
    } catch (...) {
        // Any exception from the fetch becomes one user-facing line, which is shown below only if
        // this load is still current.
        failure = SendTaskChecklist::friendly(std::current_exception());
    }
    // self is checked first because reading m_loadGeneration needs the sheet to still exist after
    // the await.
    if (!self || generation != m_loadGeneration)
        co_return; // the sheet went, or a newer load runs
    if (channels) {
        m_channels = *channels;
        // The earlier choice is cleared, so each successful load picks again from the new list.
        m_selectedChannel.reset();
        const auto &status = m_client.status();
        const std::optional<QString> last = status.connection ? status.connection->lastChannelId : std::nullopt;
        // The channel remembered on the client's connection is preferred when it appears in the
        // new list.
        for (const SlackChannel &c : m_channels) {
            if (last && c.id == *last)
                m_selectedChannel = c.id;
        }
        // Otherwise the first channel is picked. An empty list leaves nothing selected, so the
        // empty message shows and sending stays disabled.
        if (!m_selectedChannel && !m_channels.isEmpty())
            m_selectedChannel = m_channels.first().id;
    } else {
        // A failed load keeps the earlier channel list and shows the error line.
        m_error = failure;
    }
    m_loadingChannels = false;
    refresh();
}

void SlackSendSheet::send()
{
    // This guards against a second click while sending, or a click with no channel chosen.
    if (!canSend())
        return;
    m_sending = true;
    // Any earlier error is cleared as soon as a new attempt starts.
    m_error.reset();
    std::optional<QString> channelName;
    // The display name is looked up for the post; it stays empty if the id is not in the loaded
    // list.
    for (const SlackChannel &c : m_channels) {
        if (c.id == *m_selectedChannel)
            channelName = c.name;
    }
    SlackPost p { m_in.meetingId, *m_selectedChannel, channelName, m_in.title, m_in.summaryText, m_in.keyPoints,
        IntegrationTasks::from(m_checklist.selectedTasks()), m_in.metaLine };
    // Refreshing before the post starts shows "Отправляем…" and disables the button.
    refresh();
    // The post outlives the sheet: closing it does not call the post back.
    post(QPointer<SlackSendSheet>(this), &m_client, std::move(p), m_in.onSent, m_in.onClose);
}

// Static, with everything passed by value, so the coroutine never relies on `this` after its
// await.
QCoro::Task<void> SlackSendSheet::post(QPointer<SlackSendSheet> sheet, SlackClient *client, SlackPost post,
    std::function<void(const SlackPostResult &)> onSent, std::function<void()> onClose)
{
    std::optional<SlackPostResult> result;
    std::optional<QString> failure;
    try {
        result = co_await client->postMeeting(std::move(post));
    } catch (...) {
        failure = SendTaskChecklist::friendly(std::current_exception());
    }
    if (result) {
        // The client is told the channel of the delivered post before any callback runs.
        client->rememberChannel(result->channelId, result->channelName);
        // The sheet may have been destroyed while the post was in flight; it is touched only
        // through the guarded pointer.
        if (sheet) {
            sheet->m_sending = false;
            sheet->refresh();
        }
        // On success onSent runs and then onClose is asked, whether or not the sheet still exists.
        if (onSent)
            onSent(*result);
        if (onClose)
            onClose();
        co_return;
    }
    // On failure the sheet stays open with the error and no callback runs; if the sheet is gone,
    // the failure is dropped.
    if (sheet) {
        sheet->m_sending = false;
        sheet->m_error = failure;
        sheet->refresh();
    }
}

void SlackSendSheet::refresh()
{
    // Exactly one of these three rows is visible: loading, no channels, or the picker.
    m_loadingRow->setVisible(m_loadingChannels);
    m_empty->setVisible(!m_loadingChannels && m_channels.isEmpty());
    m_channelRow->setVisible(!m_loadingChannels && !m_channels.isEmpty());

    // The picker is rebuilt on every refresh, with the placeholder at index 0 carrying no data.
    m_picker->clear();
    m_picker->addItem(QStringLiteral("Выберите канал"));
    // Channel icons take the current appearance's muted colour each time the picker is rebuilt.
    const QColor mark = TTheme(SystemAppearance::shared().isDark()).textMuted();
    for (const SlackChannel &c : std::as_const(m_channels))
        m_picker->addItem(channelIcon(c.isPrivate, mark), c.name, c.id);
    // findData counts the placeholder, so a channel at list position 2 is at picker index 3. An id
    // not in the picker returns -1 and falls back to index 0.
    const int index = m_selectedChannel ? m_picker->findData(*m_selectedChannel) : 0;
    m_picker->setCurrentIndex(index < 0 ? 0 : index);
    m_warning->setVisible(showsPrivateWarning());

    // The error line shows only while an error is set.
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    m_sendButton->setTitle(m_sending ? QStringLiteral("Отправляем…") : QStringLiteral("Отправить"));
    m_sendButton->setLoading(m_sending);
    m_sendButton->setEnabled(canSend());
    static_cast<QGraphicsOpacityEffect *>(m_sendButton->graphicsEffect())->setOpacity(canSend() ? 1.0 : 0.5);
    // The height is refitted last, after every visibility and text change above.
    SendSheetStyle::fitHeight(this);
    // stateChanged follows every refresh, so observers see each state change.
    Q_EMIT stateChanged();
}

void SlackSendSheet::applyTheme()
{
    // The theme follows the system appearance, which the darkChanged connection tracks.
    const bool dark = SystemAppearance::shared().isDark();
    const TTheme t(dark);
    setTextColor(m_title, t.text());
    for (QWidget *w : { static_cast<QWidget *>(m_loadingText), static_cast<QWidget *>(m_empty),
             static_cast<QWidget *>(m_channelLabel), static_cast<QWidget *>(m_warningText) })
        setTextColor(w, t.textMuted());
    setTextColor(m_errorLine, t.red());
    m_spinner->setColor(t.textMuted());
    m_sendButton->setDark(dark);
    if (m_list)
        m_list->applyTheme(dark);
    // The system controls follow the sheet's appearance, not the desktop palette.
    const auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // The frame uses an opaque field colour for each appearance and the theme's colours for text
    // and border.
    const QString frame = QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;")
                              .arg(rgba(t.text()), dark ? QStringLiteral("#262B2E") : QStringLiteral("#FFFFFF"),
                                  rgba(t.hairlineStrong()));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { %1 padding: 5px 14px; }").arg(frame));
    m_picker->setStyleSheet(QStringLiteral("QComboBox { %1 padding: 3px 8px; } "
                                           "QComboBox QAbstractItemView { %1 selection-background-color: %2; }")
                                .arg(frame, rgba(t.accentSoft())));
    // The background depends on the appearance, so the sheet is repainted.
    update();
}

void SlackSendSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TTheme t(SystemAppearance::shared().isDark());
    // An opaque base first: the sheet colour is translucent.
    p.fillRect(rect(), t.dark() ? QColor(0x0E, 0x12, 0x14) : QColor(Qt::white));
    // The translucent window colour is laid over the opaque base.
    p.fillRect(rect(), t.windowBg());
}
