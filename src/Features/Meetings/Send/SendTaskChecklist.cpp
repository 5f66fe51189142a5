/*
 * Holds a send sheet's checklist state: the meeting's tasks in order and the set of ticked task
 * ids, plus static text helpers for headings and rows. Views read and change ticks through
 * isSelected and setSelected. startSelection seeds the ticks once, and untickCreated removes the
 * ticks of tasks a push already created. Because ticks are keyed by id, two tasks with the same id
 * always read the same.
 */
#include "Features/Meetings/Send/SendTaskChecklist.h"

#include "Core/Integrations/IntegrationError.h"

SendTaskChecklist::SendTaskChecklist(QList<MeetingTask> tasks)
    : m_tasks(std::move(tasks))
{
}

QList<MeetingTask> SendTaskChecklist::confidentTasks() const
{
    QList<MeetingTask> out;
    for (const MeetingTask &t : m_tasks) {
        if (t.isConfident())
            out << t;
    }
    return out;
}

QList<MeetingTask> SendTaskChecklist::maybeTasks() const
{
    QList<MeetingTask> out;
    for (const MeetingTask &t : m_tasks) {
        // This is the exact complement of confidentTasks, so every task lands in exactly one of
        // the two sections.
        if (!t.isConfident())
            out << t;
    }
    return out;
}

QList<MeetingTask> SendTaskChecklist::selectedTasks() const
{
    QList<MeetingTask> out;
    for (const MeetingTask &t : m_tasks) {
        // Walking m_tasks rather than the id set keeps the meeting's order, and twin tasks both
        // appear.
        if (m_selected.contains(t.id()))
            out << t;
    }
    return out;
}

bool SendTaskChecklist::isSelected(const MeetingTask &task) const { return m_selected.contains(task.id()); }

void SendTaskChecklist::setSelected(const MeetingTask &task, bool selected)
{
    if (selected)
        m_selected.insert(task.id());
    else
        m_selected.remove(task.id());
}

void SendTaskChecklist::startSelection()
{
    // After the first call this returns at once, so showing the sheet again keeps the user's
    // unticks.
    if (m_didInitSelection)
        return;
    m_didInitSelection = true;
    for (const MeetingTask &t : confidentTasks())
        m_selected.insert(t.id());
}

bool SendTaskChecklist::untickCreated(const QList<MeetingTask> &sent, const QList<qint64> &failed, qsizetype created)
{
    // The set removes repeated positions: failed {1, 1} counts as one failure.
    const QSet<qint64> failedAt(failed.begin(), failed.end());
    // The reply must account for every sent task. With sent 3, created 2 and failed {1}, 2 + 1 ==
    // 3 and the unticking goes ahead. An empty failure list always returns false and changes
    // nothing.
    if (failedAt.isEmpty() || created + failedAt.size() != sent.size())
        return false;
    for (qint64 i : failedAt) {
        // Every position is checked before any tick changes, so a bad reply leaves the selection
        // untouched.
        if (i < 0 || i >= sent.size())
            return false;
    }
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (!failedAt.contains(i))
            m_selected.remove(sent[i].id());
    }
    // A created task that shares its id with a failed one stays ticked.
    for (qint64 i : failedAt)
        m_selected.insert(sent[i].id());
    return true;
}

// One confident task alone gives false; a single low-confidence task gives true.
bool SendTaskChecklist::showsChecklist() const { return m_tasks.size() >= 2 || !maybeTasks().isEmpty(); }

QString SendTaskChecklist::countWord(int n)
{
    const int mod10 = n % 10;
    const int mod100 = n % 100;
    // For example, 1 and 21 give "задачу", but 11 does not (mod100 is 11).
    if (mod10 == 1 && mod100 != 11)
        return QStringLiteral("задачу");
    // 2, 3, 4, 22 and 104 give "задачи"; 12, 13 and 14 fall through to "задач", as do 0, 5 to 20,
    // 25 and 111.
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        return QStringLiteral("задачи");
    return QStringLiteral("задач");
}

QString SendTaskChecklist::sectionHeading(const QString &title, int count)
{
    return title.toUpper() + QStringLiteral(" · ") + QString::number(count);
}

QString SendTaskChecklist::metaLine(const MeetingTask &task)
{
    QStringList parts;
    // A missing hint and an empty hint are both skipped, and the owner comes before the due hint.
    for (const std::optional<QString> &part : { task.ownerHint, task.dueHint }) {
        if (part && !part->isEmpty())
            parts << *part;
    }
    return parts.join(QStringLiteral(" · "));
}

QString SendTaskChecklist::quoteLine(const MeetingTask &task)
{
    if (!task.quote || task.quote->isEmpty())
        return {};
    return QStringLiteral("«") + *task.quote + QStringLiteral("»");
}

QString SendTaskChecklist::friendly(const std::exception_ptr &error) { return IntegrationErrorText::forUser(error); }
