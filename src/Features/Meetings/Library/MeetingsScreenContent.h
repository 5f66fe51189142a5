#pragma once

#include "Features/Meetings/Library/MeetingLibraryEnv.h"

#include <QWidget>

class MeetingHistoryView;

// The main window's screen of call recordings: the call list with 24 points
// of space on either side. The main window makes it whenever the screen is
// shown; it keeps nothing between two showings.
class MeetingsScreenContent : public QWidget
{
    Q_OBJECT

public:
    // Over the shared stores and services (MeetingLibraryEnv::fromShared()).
    explicit MeetingsScreenContent(bool dark, QWidget *parent = nullptr);
    MeetingsScreenContent(MeetingLibraryEnv env, bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);
    MeetingHistoryView *history() const { return m_history; }

private:
    MeetingHistoryView *m_history;
};
