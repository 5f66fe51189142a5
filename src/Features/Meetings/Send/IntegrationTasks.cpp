/*
 * Copies each meeting task's fields into the task record the integration clients send, and maps a
 * list the same way, keeping its order and length.
 */
#include "Features/Meetings/Send/IntegrationTasks.h"

namespace IntegrationTasks {

IntegrationTask from(const MeetingTask &t)
{
    return { t.title, t.description, t.ownerHint, t.dueOn, t.dueHint, t.importance, t.confidence, t.quote };
}

QList<IntegrationTask> from(const QList<MeetingTask> &tasks)
{
    QList<IntegrationTask> out;
    // Reserving the input size means the appends that follow never reallocate.
    out.reserve(tasks.size());
    for (const MeetingTask &t : tasks)
        out.append(from(t));
    return out;
}

} // namespace IntegrationTasks
