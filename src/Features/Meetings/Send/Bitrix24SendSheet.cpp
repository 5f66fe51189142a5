/*
 * Builds the Bitrix24 send sheet and runs it. The header's title counts the ticked tasks, and an
 * optional checklist sits under it. Next come the project (group) and responsible pickers, an
 * error line, and the cancel and send buttons. Each show starts the selection again and loads
 * groups and then users in one coroutine; a generation counter drops replies from a load that a
 * later show replaced or whose sheet is gone. Every change goes through refresh, which rebuilds
 * both pickers and the send button's state. Send hands a copy of the ticked tasks and the
 * callbacks to a static push coroutine, so the push finishes even if the sheet is deleted.
 */
#include "Features/Meetings/Send/Bitrix24SendSheet.h"

#include "DesignSystem/Brand/Bitrix24BrandButton.h"
#include "DesignSystem/Brand/Bitrix24Mark.h"
#include "DesignSystem/Controls/TSpinner.h"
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
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace SendSheetStyle;

namespace {

// True only when the id is set and some element carries it, so a remembered id that is no longer
// in the fetched list is never preselected.
template <typename T> bool lists(const QList<T> &list, const std::optional<QString> &id)
{
    return id && std::any_of(list.begin(), list.end(), [&](const T &e) { return e.id == *id; });
}

} // namespace

// m_checklist can be built from m_in.tasks because m_in is declared before it and so is already
// moved in.
Bitrix24SendSheet::Bitrix24SendSheet(Inputs inputs, Bitrix24Client &client, QWidget *parent)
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
    header->addWidget(new Bitrix24Mark(20, this));
    m_title = label(QString(), TFont::display(15, QFont::DemiBold), this);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    // The checklist view exists only when the checklist shows one; otherwise m_list stays null,
    // and every later use checks it.
    if (m_checklist.showsChecklist()) {
        m_list = new SendTaskChecklistView(&m_checklist, true, this);
        connect(m_list, &SendTaskChecklistView::selectionChanged, this, &Bitrix24SendSheet::refresh);
        column->addWidget(m_list);
    }

    // A titled row: the title, a flexible gap, then the picker or its spinner.
    const auto pickerRow = [&](const QString &title, TSpinner **spinner, QComboBox **picker) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel *caption = label(title, TFont::display(12.5, QFont::Medium), this);
        // Kept so applyTheme can recolour the row titles.
        m_rowTitles << caption;
        row->addWidget(caption);
        row->addStretch(1);
        *spinner = new TSpinner(12, QColor(), this);
        row->addWidget(*spinner);
        *picker = new QComboBox(this);
        (*picker)->setMaximumWidth(kPickerWidth);
        (*picker)->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        (*picker)->setAccessibleName(title);
        row->addWidget(*picker);
        column->addLayout(row);
    };
    pickerRow(QStringLiteral("Проект"), &m_groupSpinner, &m_groupPicker);
    // activated fires only on user interaction, so refresh's clear and setCurrentIndex do not loop
    // back here. Row 0 carries no data and maps to no group.
    connect(m_groupPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_groupPicker->itemData(index);
        chooseGroup(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });
    pickerRow(QStringLiteral("Ответственный"), &m_userSpinner, &m_userPicker);
    connect(m_userPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_userPicker->itemData(index);
        // The placeholder row maps to no responsible person, and canSend then blocks sending.
        chooseResponsible(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });

    m_errorLine = label(QString(), TFont::display(12), this, true);
    column->addWidget(m_errorLine);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_in.onClose)
            m_in.onClose();
    });
    // Escape goes through the cancel button, so it closes the sheet by the same onClose path.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    buttons->addWidget(m_cancel);
    m_sendButton
        = new Bitrix24BrandButton({ QStringLiteral("Отправить"), false, false, true, [this] { send(); } }, this);
    // refresh dims this effect to half opacity whenever sending is not allowed.
    m_sendButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_sendButton));
    buttons->addWidget(m_sendButton);
    column->addLayout(buttons);

    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, [this] { applyTheme(); });
    applyTheme();
    refresh();
}

QString Bitrix24SendSheet::userLabel(const BitrixUser &user)
{
    if (!user.name.isEmpty())
        return user.name;
    // Falls back to the id when there is no e-mail either.
    return user.email.value_or(user.id);
}

bool Bitrix24SendSheet::canSend() const
{
    // A group is optional, but a responsible person and at least one ticked task are required, and
    // there must be no push in flight.
    return !m_sending && m_selectedResponsible.has_value() && !m_checklist.selectedTasks().isEmpty();
}

QString Bitrix24SendSheet::titleText() const
{
    const int n = int(m_checklist.selectedTasks().size());
    return QStringLiteral("Отправить %1 %2 в Bitrix24").arg(n).arg(SendTaskChecklist::countWord(n));
}

void Bitrix24SendSheet::chooseGroup(const std::optional<QString> &id)
{
    m_selectedGroup = id;
    refresh();
}

void Bitrix24SendSheet::chooseResponsible(const std::optional<QString> &id)
{
    m_selectedResponsible = id;
    refresh();
}

void Bitrix24SendSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Selection restarts on every show, and the view is resynced so its checks match the
    // checklist.
    m_checklist.startSelection();
    if (m_list)
        m_list->syncChecks();
    refresh();
    // Loads again on each show; the new load's generation makes any earlier load drop its replies.
    load();
}

QCoro::Task<void> Bitrix24SendSheet::load()
{
    // Groups first, then users, one after the other.
    QPointer<Bitrix24SendSheet> self(this);
    const quint64 generation = ++m_loadGeneration;
    // Example: two shows give loads 1 and 2. When load 1's fetch returns, 1 ≠ 2, so it exits
    // without touching state and leaves the loading flags to load 2. The self check comes first
    // because the sheet may have been deleted during the await.
    const auto current = [&] { return self && generation == m_loadGeneration; };

    m_loadingGroups = true;
    refresh();
    try {
        const QList<BitrixGroup> groups = co_await m_client.fetchGroups();
        if (!current())
            co_return;
        m_groups = groups;
        const Bitrix24Status status = m_client.status();
        // The backend's last group is applied only if the fetched groups still contain it.
        const std::optional<QString> last = status.connection ? status.connection->lastGroupId : std::nullopt;
        if (lists(m_groups, last))
            m_selectedGroup = last;
    } catch (...) {
        // The message is taken inside the catch, while the exception is current, and is shown only
        // if this load is still current.
        const QString failure = SendTaskChecklist::friendly(std::current_exception());
        if (!current())
            co_return;
        m_error = failure;
    }
    // A failed group fetch does not stop the user fetch; its error stays shown.
    m_loadingGroups = false;
    m_loadingUsers = true;
    refresh();

    try {
        const QList<BitrixUser> users = co_await m_client.fetchUsers();
        if (!current())
            co_return;
        m_users = users;
        const Bitrix24Status status = m_client.status();
        const std::optional<QString> preferred
            = status.connection ? status.connection->defaultResponsibleId : std::nullopt;
        // The backend's default responsible wins. Failing that, a lone user is picked; otherwise
        // the placeholder stays and sending stays blocked.
        if (lists(m_users, preferred))
            m_selectedResponsible = preferred;
        else if (m_users.size() == 1)
            m_selectedResponsible = m_users.first().id;
    } catch (...) {
        const QString failure = SendTaskChecklist::friendly(std::current_exception());
        if (!current())
            co_return;
        m_error = failure;
    }
    m_loadingUsers = false;
    refresh();
}

void Bitrix24SendSheet::send()
{
    if (!canSend())
        return;
    // The exact list pushed is kept so takeIncomplete can match the result's indices against it,
    // even if the ticks change meanwhile.
    const QList<MeetingTask> sent = m_checklist.selectedTasks();
    // Dereferencing the responsible is valid because canSend required it. An unset group is passed
    // as is.
    BitrixTaskPush p { m_in.meetingId, m_selectedGroup, *m_selectedResponsible, m_in.meetingTitle,
        IntegrationTasks::from(sent) };
    // Setting m_sending makes canSend false, so a second click cannot start a second push.
    m_sending = true;
    m_error.reset();
    refresh();
    // The push outlives the sheet: closing it does not call the push back.
    push(QPointer<Bitrix24SendSheet>(this), &m_client, std::move(p), sent, m_in);
}

// Static, with a QPointer and its own copy of the callbacks, so it never touches a deleted sheet
// yet still reports to the presenter.
QCoro::Task<void> Bitrix24SendSheet::push(QPointer<Bitrix24SendSheet> sheet, Bitrix24Client *client,
    BitrixTaskPush push, QList<MeetingTask> sent, Inputs callbacks)
{
    std::optional<BitrixSendResult> result;
    std::optional<QString> failure;
    try {
        result = co_await client->sendTasks(std::move(push));
    } catch (...) {
        failure = SendTaskChecklist::friendly(std::current_exception());
    }
    // No result means sendTasks threw; failure then holds its message.
    if (!result) {
        if (sheet) {
            sheet->m_sending = false;
            sheet->m_error = failure;
            sheet->refresh();
        }
        co_return;
    }
    // A partial or empty result keeps the sheet open. onPartlySent runs only when at least one
    // task was created, and onSent and onClose are not called.
    if (!result->isComplete()) {
        if (sheet)
            sheet->takeIncomplete(*result, sent);
        if (!result->created.isEmpty() && callbacks.onPartlySent)
            callbacks.onPartlySent(*result);
        co_return;
    }
    if (sheet) {
        sheet->m_sending = false;
        sheet->refresh();
    }
    // Full success reports the result and then asks to close, whether or not the sheet still
    // exists.
    if (callbacks.onSent)
        callbacks.onSent(*result);
    if (callbacks.onClose)
        callbacks.onClose();
}

void Bitrix24SendSheet::takeIncomplete(const BitrixSendResult &result, const QList<MeetingTask> &sent)
{
    // The indices of the tasks that failed, to be matched against the sent list.
    QList<qint64> failed;
    for (const BitrixTaskError &e : result.errors)
        failed << e.index;
    // When untickCreated returns true, the view is resynced to the new ticks.
    if (m_checklist.untickCreated(sent, failed, result.created.size()) && m_list)
        m_list->syncChecks();
    m_sending = false;
    // Built from the created count, the count sent and the first error's message, or an empty
    // message when there are no errors.
    m_error = incompleteText(QStringLiteral("Bitrix24"), int(result.created.size()), result.sentCount,
        result.errors.isEmpty() ? QString() : result.errors.first().message);
    refresh();
}

void Bitrix24SendSheet::refresh()
{
    m_title->setText(titleText());

    m_groupSpinner->setVisible(m_loadingGroups);
    m_groupPicker->setVisible(!m_loadingGroups);
    // Both pickers are rebuilt on every refresh; row 0 has no data and stands for no project.
    m_groupPicker->clear();
    m_groupPicker->addItem(QStringLiteral("Без проекта"));
    for (const BitrixGroup &g : std::as_const(m_groups))
        m_groupPicker->addItem(g.name, g.id);
    const int group = m_selectedGroup ? m_groupPicker->findData(*m_selectedGroup) : 0;
    // An unset id or one not found (-1) shows row 0.
    m_groupPicker->setCurrentIndex(group < 0 ? 0 : group);

    m_userSpinner->setVisible(m_loadingUsers);
    m_userPicker->setVisible(!m_loadingUsers);
    m_userPicker->clear();
    m_userPicker->addItem(QStringLiteral("Выберите исполнителя"));
    for (const BitrixUser &u : std::as_const(m_users))
        m_userPicker->addItem(userLabel(u), u.id);
    const int user = m_selectedResponsible ? m_userPicker->findData(*m_selectedResponsible) : 0;
    // Same rule: an unset or unknown responsible shows the placeholder row.
    m_userPicker->setCurrentIndex(user < 0 ? 0 : user);

    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    m_sendButton->setTitle(m_sending ? QStringLiteral("Отправляем…") : QStringLiteral("Отправить"));
    m_sendButton->setLoading(m_sending);
    m_sendButton->setEnabled(canSend());
    // Relies on the opacity effect installed in the constructor.
    static_cast<QGraphicsOpacityEffect *>(m_sendButton->graphicsEffect())->setOpacity(canSend() ? 1.0 : 0.5);
    // Refit on every refresh, because rows, the error line and the checklist change the content.
    fitHeight(this);
    Q_EMIT stateChanged();
}

void Bitrix24SendSheet::applyTheme()
{
    const bool dark = SystemAppearance::shared().isDark();
    const TTheme t(dark);
    setTextColor(m_title, t.text());
    for (QLabel *l : std::as_const(m_rowTitles))
        setTextColor(l, t.textMuted());
    setTextColor(m_errorLine, t.red());
    m_groupSpinner->setColor(t.textMuted());
    m_userSpinner->setColor(t.textMuted());
    m_sendButton->setDark(dark);
    if (m_list)
        m_list->applyTheme(dark);
    // Buttons and pickers share the send sheets' control style for the current theme.
    for (QWidget *w : std::initializer_list<QWidget *> { m_cancel, m_groupPicker, m_userPicker })
        styleControl(w, t);
    update();
}

void Bitrix24SendSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The sheet paints its own background in the current theme.
    paintBackground(p, rect(), TTheme(SystemAppearance::shared().isDark()));
}
