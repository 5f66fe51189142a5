#pragma once

#include <QWidget>

// The main window's screen of in-person meetings.
// Only a stand-in until that screen is built: it names the screen and
// nothing more.
class InPersonScreenContent : public QWidget
{
    Q_OBJECT

public:
    explicit InPersonScreenContent(bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);

private:
    bool m_dark;
};
