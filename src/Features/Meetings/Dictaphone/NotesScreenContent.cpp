#include "Features/Meetings/Dictaphone/NotesScreenContent.h"

#include "Features/Meetings/Library/ScreenPlaceholder.h"

NotesScreenContent::NotesScreenContent(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    ScreenPlaceholder::build(this, QStringLiteral("Заметки"), dark);
}

void NotesScreenContent::setDark(bool dark)
{
    m_dark = dark;
    ScreenPlaceholder::restyle(this, dark);
}
