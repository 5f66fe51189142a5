#pragma once

#include "Core/Integrations/IntegrationTask.h"
#include "Features/Meetings/Model/MeetingTask.h"

#include <QList>

// A meeting's tasks in the form the integration clients send.
namespace IntegrationTasks {

IntegrationTask from(const MeetingTask &task);
QList<IntegrationTask> from(const QList<MeetingTask> &tasks);

} // namespace IntegrationTasks
