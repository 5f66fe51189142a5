#pragma once

#include <QWidget>

// The main window's screen of voice notes.
// Only a stand-in until that screen is built: it names the screen and
// nothing more.
class NotesScreenContent : public QWidget
{
    Q_OBJECT

public:
    explicit NotesScreenContent(bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);

private:
    bool m_dark;
};
