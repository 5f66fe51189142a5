#pragma once

#include <QWidget>

// The main window's screen of call recordings.
// Only a stand-in until that screen is built: it names the screen and
// nothing more.
class MeetingsScreenContent : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingsScreenContent(bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);

private:
    bool m_dark;
};
