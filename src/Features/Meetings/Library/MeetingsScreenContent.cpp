/*
 * Wraps the call history view in a horizontal row with side margins and passes appearance changes
 * on to it.
 */
#include "Features/Meetings/Library/MeetingsScreenContent.h"

#include "Features/Meetings/Library/MeetingHistoryView.h"

#include <QHBoxLayout>

// Delegates to the other constructor with the shared environment.
MeetingsScreenContent::MeetingsScreenContent(bool dark, QWidget *parent)
    : MeetingsScreenContent(MeetingLibraryEnv::fromShared(), dark, parent)
{
}

MeetingsScreenContent::MeetingsScreenContent(MeetingLibraryEnv env, bool dark, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingsScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    // Parented to the screen, so the history view is destroyed with it.
    m_history = new MeetingHistoryView(std::move(env), dark, this);
    row->addWidget(m_history);
}

void MeetingsScreenContent::setDark(bool dark) { m_history->setDark(dark); }
