#pragma once

#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QString>

// The texts of the dictaphone sheets that depend on a value.
namespace DictaphoneSheetTexts {

// "07:05" below an hour, "1:02:03" from an hour on; the fraction is dropped.
QString formatElapsed(double seconds);
// The upload progress (0 to 1) as a whole percentage, rounded down.
int uploadPercent(double progress);
// What the backend is doing, as the processing sheet names it.
QString serverStatusText(MeetingStatus status);
QString recorderTitle(MeetingSource kind);
QString recorderSubtitle(MeetingSource kind);

} // namespace DictaphoneSheetTexts
