/*
 * Lets the user send a meeting's ticked tasks to Asana. The user picks a workspace, a destination
 * (an existing project, a new project placed in a team when the workspace has any, or one user's
 * own task list) and an assignee. Showing the sheet starts a workspace load: it picks the
 * remembered or first workspace, then loads its projects, teams and users one after another.
 * Choosing another workspace reloads only those lists, and generation counters make a superseded
 * load write nothing. The shown state lives in members, and refresh rebuilds every label, picker
 * and button from them after each change. send packs the choices into an AsanaTaskPush for a
 * coroutine that reports back only while the sheet still exists.
 */
#include "Features/Meetings/Send/AsanaSendSheet.h"

#include "DesignSystem/Brand/AsanaBrandButton.h"
#include "DesignSystem/Brand/AsanaMark.h"
#include "DesignSystem/Controls/TSegmented.h"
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
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace SendSheetStyle;

namespace {

// The segment labels double as destination keys: onChange compares the chosen label with these to
// pick a SendDest.
const QString kExisting = QStringLiteral("Проект");
const QString kNewProject = QStringLiteral("Новый проект");
const QString kMyTasks = QStringLiteral("Мои задачи");

QString destOption(AsanaSendSheet::SendDest dest)
{
    switch (dest) {
    case AsanaSendSheet::SendDest::existing:
        return kExisting;
    case AsanaSendSheet::SendDest::newProject:
        return kNewProject;
    case AsanaSendSheet::SendDest::myTasks:
        return kMyTasks;
    }
    // Reached only for a value outside the enum; it falls back to the existing-project segment.
    return kExisting;
}

// Trimmed of spaces and tabs only, as the name is typed.
QString trimSpacesAndTabs(const QString &s)
{
    // For "\t Plan A  " the two loops stop at 'P' and 'A', giving "Plan A". Newlines and other
    // whitespace are kept, unlike with QString::trimmed.
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == QLatin1Char(' ') || s[begin] == QLatin1Char('\t')))
        ++begin;
    while (end > begin && (s[end - 1] == QLatin1Char(' ') || s[end - 1] == QLatin1Char('\t')))
        --end;
    return s.mid(begin, end - begin);
}

template <typename T> bool lists(const QList<T> &list, const std::optional<QString> &gid)
{
    // False for an empty gid, so an unset selection never counts as listed.
    return gid && std::any_of(list.begin(), list.end(), [&](const T &e) { return e.gid == *gid; });
}

template <typename T> std::optional<QString> nameOf(const QList<T> &list, const std::optional<QString> &gid)
{
    // The first match wins; nothing comes back when gid is empty or unlisted.
    for (const T &e : list) {
        if (gid && e.gid == *gid)
            return e.name;
    }
    return std::nullopt;
}

// Fills a picker: the "none" entry when given, then one entry per item, and
// shows `selected` (the "none" entry, or nothing, when it is not listed).
void fill(QComboBox *picker, const std::optional<QString> &none, const QList<std::pair<QString, QString>> &items,
    const std::optional<QString> &selected)
{
    // The picker is rebuilt on every refresh without calling the choose methods, because those
    // listen to activated, which only user choices emit.
    picker->clear();
    if (none)
        picker->addItem(*none);
    for (const auto &[label, gid] : items)
        picker->addItem(label, gid);
    // With a selection listed, its row is shown. An unlisted one gives -1: with a none entry that
    // becomes 0, the none entry; without one it stays -1 and the picker shows nothing. With no
    // selection, the none entry or nothing is shown.
    const int index = selected ? picker->findData(*selected) : (none ? 0 : -1);
    picker->setCurrentIndex(index < 0 && none ? 0 : index);
}

} // namespace

AsanaSendSheet::AsanaSendSheet(Inputs inputs, AsanaClient &client, QWidget *parent)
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
    header->addWidget(new AsanaMark(20, this));
    // Its text is set in refresh, from the number of ticked tasks.
    m_title = label(QString(), TFont::display(15, QFont::DemiBold), this);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    // The checklist view exists only when the checklist says it shows one; otherwise m_list stays
    // null, and each later use checks it.
    if (m_checklist.showsChecklist()) {
        m_list = new SendTaskChecklistView(&m_checklist, true, this);
        connect(m_list, &SendTaskChecklistView::selectionChanged, this, &AsanaSendSheet::refresh);
        column->addWidget(m_list);
    }

    m_loadingRow = new QWidget(this);
    auto *loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    m_spinner = new TSpinner(12, QColor(), m_loadingRow);
    loading->addWidget(m_spinner);
    m_loadingText = label(QStringLiteral("Загружаем рабочие пространства…"), TFont::display(12), m_loadingRow);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    column->addWidget(m_loadingRow);

    m_empty
        = label(QStringLiteral("Не нашли рабочих пространств в вашем аккаунте Asana."), TFont::display(12), this, true);
    column->addWidget(m_empty);

    m_pickers = new QWidget(this);
    auto *rows = new QVBoxLayout(m_pickers);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // A titled row: the title, a flexible gap, then the control (or its spinner).
    const auto pickerRow = [&](const QString &title, QWidget *control, TSpinner **spinner) {
        auto *row = new QWidget(m_pickers);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        QLabel *caption = label(title, TFont::display(12.5, QFont::Medium), row);
        m_rowTitles << caption;
        h->addWidget(caption);
        h->addStretch(1);
        if (spinner) {
            *spinner = new TSpinner(12, QColor(), row);
            h->addWidget(*spinner);
        }
        control->setParent(row);
        control->setAccessibleName(title);
        h->addWidget(control);
        rows->addWidget(row);
        return row;
    };
    // Each combo box is capped at kPickerWidth and sized to its longest entry up to that cap.
    const auto picker = [] {
        auto *p = new QComboBox;
        p->setMaximumWidth(kPickerWidth);
        p->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return p;
    };

    m_workspacePicker = picker();
    pickerRow(QStringLiteral("Рабочее пространство"), m_workspacePicker, nullptr);
    // Items carry their gid as data; an entry without data maps to no selection.
    connect(m_workspacePicker, &QComboBox::activated, this, [this](int index) {
        const QVariant gid = m_workspacePicker->itemData(index);
        chooseWorkspace(gid.isValid() ? std::optional(gid.toString()) : std::nullopt);
    });

    m_destPicker = new TSegmented({ kExisting, kNewProject, kMyTasks }, kExisting);
    // As wide as its three segments: narrower would cut the last one.
    pickerRow(QStringLiteral("Куда"), m_destPicker, nullptr);
    // Any label other than new project or my tasks means the existing-project destination.
    m_destPicker->onChange = [this](const QString &option) {
        chooseDest(option == kNewProject ? SendDest::newProject
                : option == kMyTasks     ? SendDest::myTasks
                                         : SendDest::existing);
    };

    m_projectPicker = picker();
    m_projectRow = pickerRow(QStringLiteral("Проект"), m_projectPicker, &m_projectSpinner);
    connect(m_projectPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant gid = m_projectPicker->itemData(index);
        chooseProject(gid.isValid() ? std::optional(gid.toString()) : std::nullopt);
    });

    m_teamPicker = picker();
    m_teamRow = pickerRow(QStringLiteral("Команда"), m_teamPicker, &m_teamSpinner);
    connect(m_teamPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant gid = m_teamPicker->itemData(index);
        chooseTeam(gid.isValid() ? std::optional(gid.toString()) : std::nullopt);
    });

    m_nameField = new QLineEdit;
    m_nameField->setPlaceholderText(QStringLiteral("Название проекта"));
    m_nameField->setMaximumWidth(kPickerWidth);
    m_nameField->setMinimumWidth(200);
    m_nameRow = pickerRow(QStringLiteral("Название"), m_nameField, nullptr);
    // Return in the field does not send; only the button does.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &text) { setNewProjectName(text); });

    m_myTasksNote = label(QStringLiteral("Задачи попадут в «Мои задачи» выбранного исполнителя — без проекта."),
        TFont::display(11.5), m_pickers, true);
    rows->addWidget(m_myTasksNote);

    m_assigneePicker = picker();
    QWidget *assigneeRow = pickerRow(QStringLiteral("Назначить на"), m_assigneePicker, &m_assigneeSpinner);
    // The first QLabel under the row is the caption pickerRow added; it is kept so refresh can
    // retitle it for the my-tasks destination.
    m_assigneeTitle = assigneeRow->findChild<QLabel *>();
    connect(m_assigneePicker, &QComboBox::activated, this, [this](int index) {
        const QVariant gid = m_assigneePicker->itemData(index);
        chooseAssignee(gid.isValid() ? std::optional(gid.toString()) : std::nullopt);
    });
    column->addWidget(m_pickers);

    m_errorLine = label(QString(), TFont::display(12), this, true);
    column->addWidget(m_errorLine);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Not auto-default, so Return elsewhere in the sheet does not trigger Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_in.onClose)
            m_in.onClose();
    });
    // Escape clicks Cancel, so both reach onClose the same way.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    buttons->addWidget(m_cancel);
    m_sendButton = new AsanaBrandButton({ QStringLiteral("Отправить"), false, false, true, [this] { send(); } }, this);
    // refresh dims the button through this effect when sending is not possible.
    m_sendButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_sendButton));
    buttons->addWidget(m_sendButton);
    column->addLayout(buttons);

    // Colours follow the system appearance live; the first call styles everything before the first
    // refresh.
    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, [this] { applyTheme(); });
    applyTheme();
    refresh();
}

QString AsanaSendSheet::userLabel(const AsanaUser &user)
{
    if (!user.name.isEmpty())
        return user.name;
    // The name comes first, then the email, then the gid.
    return user.email.value_or(user.gid);
}

QString AsanaSendSheet::trimmedName() const { return trimSpacesAndTabs(m_newProjectName); }

// Sending needs no send in flight, a workspace, at least one ticked task and the destination's own
// choice. A new project named "  " can never be sent. Named "Q3" in a workspace with two teams, it
// needs one team picked; in a workspace without teams it needs none.
bool AsanaSendSheet::canSend() const
{
    if (m_sending || !m_selectedWorkspace || m_checklist.selectedTasks().isEmpty())
        return false;
    switch (m_dest) {
    case SendDest::existing:
        return m_selectedProject.has_value();
    case SendDest::newProject:
        if (trimmedName().isEmpty())
            return false;
        return m_teams.isEmpty() || m_selectedTeam.has_value();
    case SendDest::myTasks:
        return m_selectedAssignee.has_value();
    }
    return false;
}

QString AsanaSendSheet::titleText() const
{
    // countWord picks the word form that goes with n.
    const int n = int(m_checklist.selectedTasks().size());
    return QStringLiteral("Отправить %1 %2 в Asana").arg(n).arg(SendTaskChecklist::countWord(n));
}

QString AsanaSendSheet::sendTitle() const
{
    if (m_sending)
        return QStringLiteral("Отправляем…");
    // The button reads differently while a send runs, and when a project will be created first.
    return m_dest == SendDest::newProject ? QStringLiteral("Создать и отправить") : QStringLiteral("Отправить");
}

void AsanaSendSheet::chooseWorkspace(const std::optional<QString> &gid)
{
    // The selection shows at once, then the workspace's lists reload. Project, team and assignee
    // choices are kept where the new lists still contain them.
    m_selectedWorkspace = gid;
    refresh();
    if (gid)
        loadLists(*gid, false);
}

void AsanaSendSheet::chooseProject(const std::optional<QString> &gid)
{
    m_selectedProject = gid;
    refresh();
}

void AsanaSendSheet::chooseTeam(const std::optional<QString> &gid)
{
    m_selectedTeam = gid;
    refresh();
}

void AsanaSendSheet::chooseAssignee(const std::optional<QString> &gid)
{
    m_selectedAssignee = gid;
    refresh();
}

void AsanaSendSheet::chooseDest(SendDest dest)
{
    m_dest = dest;
    // Switching to my tasks may preselect the connected user as assignee.
    preselectMeIfNeeded();
    refresh();
}

void AsanaSendSheet::setNewProjectName(const QString &name)
{
    m_newProjectName = name;
    refresh();
}

void AsanaSendSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing restarts the task selection and loads workspaces afresh; a load still running
    // from an earlier showing is dropped by the generation check.
    m_checklist.startSelection();
    if (m_list)
        m_list->syncChecks();
    refresh();
    loadWorkspaces();
}

QCoro::Task<void> AsanaSendSheet::loadWorkspaces()
{
    QPointer<AsanaSendSheet> self(this);
    // This increment makes any load from an earlier showing stale.
    const quint64 generation = ++m_startGeneration;
    m_loadingWorkspaces = true;
    refresh();
    std::optional<QList<AsanaWorkspace>> workspaces;
    std::optional<QString> failure;
    try {
        workspaces = co_await m_client.fetchWorkspaces();
    } catch (...) {
        failure = SendTaskChecklist::friendly(std::current_exception());
    }
    if (!self || generation != m_startGeneration)
        co_return; // the sheet went, or came on screen again and loads anew
    // On failure the old workspace list stays, and the error line shows the message.
    if (!workspaces) {
        m_error = failure;
        m_loadingWorkspaces = false;
        refresh();
        co_return;
    }
    m_workspaces = *workspaces;
    const AsanaStatus status = m_client.status();
    const std::optional<QString> last = status.connection ? status.connection->lastWorkspaceGid : std::nullopt;
    std::optional<QString> chosen;
    // The workspace the connection remembers wins if it is still listed; otherwise the first one,
    // or none for an account with no workspaces.
    if (lists(m_workspaces, last))
        chosen = last;
    else if (!m_workspaces.isEmpty())
        chosen = m_workspaces.first().gid;
    m_selectedWorkspace = chosen;
    // preselectLast is true only here, so only this first load restores the remembered project;
    // later workspace switches keep a choice only if it is still listed.
    if (chosen)
        co_await loadLists(*chosen, true);
    if (!self || generation != m_startGeneration)
        co_return;
    // Only now do the pickers show, with projects, teams and users already loaded.
    m_loadingWorkspaces = false;
    refresh();
}

QCoro::Task<void> AsanaSendSheet::loadLists(QString workspace, bool preselectLast)
{
    // One load per chosen workspace; a newer choice makes this one stale, and
    // a stale reply writes nothing (its lists belong to another workspace).
    QPointer<AsanaSendSheet> self(this);
    // Each call bumps the counter, so after two quick workspace choices only the second load
    // passes current().
    const quint64 generation = ++m_listGeneration;
    const auto current = [&] { return self && generation == m_listGeneration; };

    // The loading flags belong to the newest load. A stale load returns before touching them, and
    // the newer one clears them as it goes.
    m_loadingProjects = true;
    refresh();
    try {
        const QList<AsanaProject> projects = co_await m_client.fetchProjects(workspace);
        if (!current())
            co_return;
        m_projects = projects;
        const AsanaStatus status = m_client.status();
        const std::optional<QString> last = status.connection ? status.connection->lastProjectGid : std::nullopt;
        // If the remembered project P is listed and preselectLast is set, P is chosen; otherwise a
        // selected project missing from the new list is cleared.
        if (preselectLast && lists(m_projects, last))
            m_selectedProject = last;
        else if (!lists(m_projects, m_selectedProject))
            m_selectedProject.reset();
    } catch (...) {
        const QString failure = SendTaskChecklist::friendly(std::current_exception());
        if (!current())
            co_return;
        // Project failures show an error; the team and user failures below only empty their lists.
        m_error = failure;
        m_projects.clear();
        m_selectedProject.reset();
    }
    m_loadingProjects = false;
    m_loadingTeams = true;
    refresh();

    try {
        const QList<AsanaTeam> teams = co_await m_client.fetchTeams(workspace);
        if (!current())
            co_return;
        m_teams = teams;
        // A lone team is chosen automatically, since canSend requires a team for a new project
        // whenever any are listed.
        if (m_teams.size() == 1)
            m_selectedTeam = m_teams.first().gid;
        else if (!lists(m_teams, m_selectedTeam))
            m_selectedTeam.reset();
    } catch (...) {
        if (!current())
            co_return;
        m_teams.clear(); // a new project then goes without a team
        m_selectedTeam.reset();
    }
    m_loadingTeams = false;
    m_loadingUsers = true;
    refresh();

    try {
        const QList<AsanaUser> users = co_await m_client.fetchUsers(workspace);
        if (!current())
            co_return;
        m_users = users;
        if (!lists(m_users, m_selectedAssignee))
            m_selectedAssignee.reset();
        // Runs after the users arrive, because the connected user can only be preselected once
        // listed.
        preselectMeIfNeeded();
    } catch (...) {
        if (!current())
            co_return;
        m_users.clear();
        m_selectedAssignee.reset();
    }
    m_loadingUsers = false;
    refresh();
}

void AsanaSendSheet::preselectMeIfNeeded()
{
    // Acts only for my tasks with no assignee yet; an explicit choice is never replaced.
    if (m_dest != SendDest::myTasks || m_selectedAssignee)
        return;
    const AsanaStatus status = m_client.status();
    const std::optional<QString> me = status.connection ? status.connection->userGid : std::nullopt;
    // The connected user's gid is used only when that user is in the loaded list.
    if (lists(m_users, me))
        m_selectedAssignee = me;
}

void AsanaSendSheet::send()
{
    // refresh disables the button, but this check is what stops a send.
    if (!canSend())
        return;
    AsanaTaskPush p;
    switch (m_dest) {
    case SendDest::existing:
        p.projectGid = m_selectedProject;
        // The fallback name is the project's own name, or "Asana" when the project is no longer
        // listed.
        p.fallbackProjectName = nameOf(m_projects, m_selectedProject).value_or(QStringLiteral("Asana"));
        break;
    case SendDest::newProject:
        p.newProjectName = trimmedName();
        p.fallbackProjectName = trimmedName();
        break;
    case SendDest::myTasks: {
        p.noProject = true;
        p.fallbackProjectName = kMyTasks;
        for (const AsanaUser &u : std::as_const(m_users)) {
            // The chosen assignee's name is appended after a middle dot; without a match the plain
            // my-tasks label stays.
            if (m_selectedAssignee && u.gid == *m_selectedAssignee)
                p.fallbackProjectName = kMyTasks + QStringLiteral(" · ") + u.name;
        }
        break;
    }
    }
    // A team is sent only when the workspace lists teams; otherwise the new project goes without
    // one.
    if (!m_teams.isEmpty())
        p.teamGid = m_selectedTeam;
    p.assigneeGid = m_selectedAssignee;
    p.meetingId = m_in.meetingId;
    // canSend has already required a workspace, so the value is present.
    p.workspaceGid = *m_selectedWorkspace;
    // The exact tasks sent are kept so a partial result can be matched back to checklist rows.
    const QList<MeetingTask> sent = m_checklist.selectedTasks();
    p.tasks = IntegrationTasks::from(sent);

    // Set before the push starts, so the button shows its busy title and canSend refuses a second
    // send.
    m_sending = true;
    m_error.reset();
    refresh();
    // The push outlives the sheet: closing it does not call the push back.
    push(QPointer<AsanaSendSheet>(this), &m_client, std::move(p), sent, m_in);
}

// Takes everything by value, so the coroutine frame owns its data after the sheet is gone. The
// sheet is reached only through the QPointer, after checking it.
QCoro::Task<void> AsanaSendSheet::push(
    QPointer<AsanaSendSheet> sheet, AsanaClient *client, AsanaTaskPush push, QList<MeetingTask> sent, Inputs callbacks)
{
    const QString workspace = push.workspaceGid;
    std::optional<AsanaSendResult> result;
    std::optional<QString> failure;
    try {
        result = co_await client->sendTasks(std::move(push));
    } catch (...) {
        failure = SendTaskChecklist::friendly(std::current_exception());
    }
    // On failure the sheet, if still open, leaves the sending state and shows the message; no
    // callback runs.
    if (!result) {
        if (sheet) {
            sheet->m_sending = false;
            sheet->m_error = failure;
            sheet->refresh();
        }
        co_return;
    }
    // A project the push named (created or chosen) is remembered even when
    // some tasks failed: it exists in Asana either way.
    if (!result->projectGid.isEmpty())
        co_await client->rememberProject(workspace, result->projectGid, result->projectName);
    // When some tasks failed, onClose is not called, so the sheet stays for a retry. onPartlySent
    // runs only if at least one task was created.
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
    // On full success, onSent then onClose run from the copied callbacks, so they run even if the
    // sheet is gone.
    if (callbacks.onSent)
        callbacks.onSent(*result);
    if (callbacks.onClose)
        callbacks.onClose();
}

void AsanaSendSheet::takeIncomplete(const AsanaSendResult &result, const QList<MeetingTask> &sent)
{
    QList<qint64> failed;
    // Collects the failed tasks' indices. With the sent list and the created count they go to the
    // checklist, and the view resyncs only when that call returns true.
    for (const AsanaTaskError &e : result.errors)
        failed << e.index;
    if (m_checklist.untickCreated(sent, failed, result.created.size()) && m_list)
        m_list->syncChecks();
    // A project the push created is now an existing one: trying again must
    // not create a second project of the same name.
    if (m_dest == SendDest::newProject && !result.projectGid.isEmpty()) {
        // Say "Q3" was created with gid G: G joins the project list if absent and is selected, and
        // the destination flips to existing so a retry adds to G.
        if (!lists(m_projects, std::optional(result.projectGid)))
            m_projects.append({ result.projectGid, result.projectName });
        m_selectedProject = result.projectGid;
        m_dest = SendDest::existing;
    }
    m_sending = false;
    // The error line reports the created and sent counts for Asana, plus the first task error's
    // message when there is one.
    m_error = SendSheetStyle::incompleteText(QStringLiteral("Asana"), int(result.created.size()), result.sentCount,
        result.errors.isEmpty() ? QString() : result.errors.first().message);
    refresh();
}

void AsanaSendSheet::refresh()
{
    // Everything shown derives from the members here, so any state change only needs a refresh
    // after it.
    m_title->setText(titleText());
    m_loadingRow->setVisible(m_loadingWorkspaces);
    // The empty message appears only once loading is over and no workspace came back; the pickers
    // appear only when some did.
    m_empty->setVisible(!m_loadingWorkspaces && m_workspaces.isEmpty());
    m_pickers->setVisible(!m_loadingWorkspaces && !m_workspaces.isEmpty());

    QList<std::pair<QString, QString>> items;
    for (const AsanaWorkspace &w : std::as_const(m_workspaces))
        items.append({ w.name, w.gid });
    fill(m_workspacePicker, std::nullopt, items, m_selectedWorkspace);

    m_destPicker->setSelected(destOption(m_dest));

    // Each destination shows its own rows: project for existing, team and name for a new project,
    // the note for my tasks. The assignee row always shows.
    m_projectRow->setVisible(m_dest == SendDest::existing);
    m_projectSpinner->setVisible(m_loadingProjects);
    m_projectPicker->setVisible(!m_loadingProjects);
    items.clear();
    for (const AsanaProject &p : std::as_const(m_projects))
        items.append({ p.name, p.gid });
    fill(m_projectPicker, QStringLiteral("Выберите проект"), items, m_selectedProject);

    // The team row appears while teams load or when any exist; a workspace without teams hides it.
    m_teamRow->setVisible(m_dest == SendDest::newProject && (m_loadingTeams || !m_teams.isEmpty()));
    m_teamSpinner->setVisible(m_loadingTeams);
    m_teamPicker->setVisible(!m_loadingTeams);
    items.clear();
    for (const AsanaTeam &team : std::as_const(m_teams))
        items.append({ team.name, team.gid });
    fill(m_teamPicker, QStringLiteral("Выберите команду"), items, m_selectedTeam);

    m_nameRow->setVisible(m_dest == SendDest::newProject);
    // Set only on a real difference, so refreshes while the user types do not reset the field's
    // cursor.
    if (m_nameField->text() != m_newProjectName)
        m_nameField->setText(m_newProjectName);
    m_myTasksNote->setVisible(m_dest == SendDest::myTasks);

    // For my tasks the assignee is whose list receives the tasks, so the row is retitled.
    m_assigneeTitle->setText(
        m_dest == SendDest::myTasks ? QStringLiteral("Исполнитель") : QStringLiteral("Назначить на"));
    m_assigneeSpinner->setVisible(m_loadingUsers);
    m_assigneePicker->setVisible(!m_loadingUsers);
    items.clear();
    for (const AsanaUser &u : std::as_const(m_users))
        items.append({ userLabel(u), u.gid });
    fill(m_assigneePicker, QStringLiteral("— не назначать —"), items, m_selectedAssignee);

    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    m_sendButton->setTitle(sendTitle());
    m_sendButton->setLoading(m_sending);
    m_sendButton->setEnabled(canSend());
    // canSend both enables the button and sets its opacity to full or half.
    static_cast<QGraphicsOpacityEffect *>(m_sendButton->graphicsEffect())->setOpacity(canSend() ? 1.0 : 0.5);
    fitHeight(this);
    Q_EMIT stateChanged();
}

void AsanaSendSheet::applyTheme()
{
    const bool dark = SystemAppearance::shared().isDark();
    const TTheme t(dark);
    setTextColor(m_title, t.text());
    for (QLabel *l : m_rowTitles)
        setTextColor(l, t.textMuted());
    for (QLabel *l : { m_loadingText, m_empty, m_myTasksNote })
        setTextColor(l, t.textMuted());
    setTextColor(m_errorLine, t.red());
    // The spinners take the muted text colour too.
    for (TSpinner *s : { m_spinner, m_projectSpinner, m_teamSpinner, m_assigneeSpinner })
        s->setColor(t.textMuted());
    m_destPicker->setDark(dark);
    m_sendButton->setDark(dark);
    if (m_list)
        m_list->applyTheme(dark);
    for (QWidget *w : std::initializer_list<QWidget *> {
             m_cancel, m_workspacePicker, m_projectPicker, m_teamPicker, m_nameField, m_assigneePicker })
        styleControl(w, t);
    update();
}

void AsanaSendSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background is painted from the current appearance on each paint.
    paintBackground(p, rect(), TTheme(SystemAppearance::shared().isDark()));
}
