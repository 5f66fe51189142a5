#pragma once

#include "Features/Meetings/Model/MeetingTask.h"

#include <QList>
#include <QSet>
#include <QString>

#include <exception>

// The task checklist of a send sheet: confident tasks start ticked, possible
// ones (confidence "low") start unticked, and the ticked tasks go out in the
// meeting's order. Tasks are told apart by MeetingTask::id(), so two tasks
// with the same title, due date and owner share one tick. Main thread only.
class SendTaskChecklist
{
public:
    explicit SendTaskChecklist(QList<MeetingTask> tasks = {});

    const QList<MeetingTask> &tasks() const { return m_tasks; }
    QList<MeetingTask> confidentTasks() const;
    QList<MeetingTask> maybeTasks() const;
    // The ticked tasks in the meeting's order: exactly what a sheet sends, so
    // positions a service reports back refer to this list.
    QList<MeetingTask> selectedTasks() const;

    bool isSelected(const MeetingTask &task) const;
    void setSelected(const MeetingTask &task, bool selected);
    // Ticks the confident tasks the first time; later calls keep the user's choice.
    void startSelection();
    // After a push of `sent` that created `created` tasks and failed those at
    // the positions `failed`: unticks the created ones, so that trying again
    // sends only the rest. Changes nothing when the reply does not account
    // for every sent task. True when the ticks changed.
    bool untickCreated(const QList<MeetingTask> &sent, const QList<qint64> &failed, qsizetype created);

    // Whether the Asana and Bitrix24 sheets show the list: two or more tasks,
    // or any possible task. (The Slack sheet shows it whenever there are tasks.)
    bool showsChecklist() const;

    // "задачу", "задачи" or "задач" after the number n.
    static QString countWord(int n);
    // "ЗАДАЧИ · 3".
    static QString sectionHeading(const QString &title, int count);
    // The non-empty owner and due hints joined by " · "; empty when neither.
    static QString metaLine(const MeetingTask &task);
    // "«quote»", or empty without a quote.
    static QString quoteLine(const MeetingTask &task);

    // The one line of Russian a sheet shows for a failed send or load.
    static QString friendly(const std::exception_ptr &error);

private:
    QList<MeetingTask> m_tasks;
    QSet<QString> m_selected;
    bool m_didInitSelection = false;
};
