/*
 * Wraps a dictaphone list fixed to voice notes in 24-pixel side margins and passes appearance
 * changes straight to it.
 */
#include "Features/Meetings/Dictaphone/NotesScreenContent.h"

#include "Features/Meetings/Dictaphone/Screens/DictaphoneListView.h"

#include <QVBoxLayout>

NotesScreenContent::NotesScreenContent(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_list(new DictaphoneListView(MeetingSource::voiceNote, dark, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(m_list);
}

void NotesScreenContent::setDark(bool dark) { m_list->setDark(dark); }
