#include "Features/Meetings/Library/MeetingsScreenContent.h"

#include "Features/Meetings/Library/ScreenPlaceholder.h"

MeetingsScreenContent::MeetingsScreenContent(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    ScreenPlaceholder::build(this, QStringLiteral("Созвоны"), dark);
}

void MeetingsScreenContent::setDark(bool dark)
{
    m_dark = dark;
    ScreenPlaceholder::restyle(this, dark);
}
