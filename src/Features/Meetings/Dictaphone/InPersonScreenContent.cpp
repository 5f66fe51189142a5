/*
 * Wraps a dictaphone list fixed to in-person meetings in a layout with 24-pixel side margins and
 * none above or below. Appearance changes are passed straight on to the list.
 */
#include "Features/Meetings/Dictaphone/InPersonScreenContent.h"

#include "Features/Meetings/Dictaphone/Screens/DictaphoneListView.h"

#include <QVBoxLayout>

InPersonScreenContent::InPersonScreenContent(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_list(new DictaphoneListView(MeetingSource::inPerson, dark, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(m_list);
}

void InPersonScreenContent::setDark(bool dark) { m_list->setDark(dark); }
