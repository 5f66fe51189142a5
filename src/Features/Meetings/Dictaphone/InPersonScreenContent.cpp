#include "Features/Meetings/Dictaphone/InPersonScreenContent.h"

#include "Features/Meetings/Library/ScreenPlaceholder.h"

InPersonScreenContent::InPersonScreenContent(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    ScreenPlaceholder::build(this, QStringLiteral("Встречи"), dark);
}

void InPersonScreenContent::setDark(bool dark)
{
    m_dark = dark;
    ScreenPlaceholder::restyle(this, dark);
}
