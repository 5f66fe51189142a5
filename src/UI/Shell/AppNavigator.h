#pragma once

#include "UI/Shell/MainScreen.h"
#include "UI/Shell/SettingsTab.h"

#include <QObject>
#include <QString>

// What the main window shows: the screen, whether the settings sheet is open
// and which settings page is selected. Anyone may change it, also while the
// main window is closed; a window that opens later shows it as it then
// stands. It never resets itself. Main thread only.
//
// Each operation changes the page or the screen before the sheet flag, so an
// observer of the flag already sees the new page or screen.
class AppNavigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MainScreen screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString settingsTab READ settingsTab WRITE setSettingsTab NOTIFY settingsTabChanged)
    Q_PROPERTY(bool showSettingsSheet READ showSettingsSheet WRITE setShowSettingsSheet NOTIFY showSettingsSheetChanged)

public:
    static AppNavigator &shared();

    explicit AppNavigator(QObject *parent = nullptr);

    MainScreen screen() const { return m_screen; }
    void setScreen(MainScreen screen);
    // Page ids are stored as given; the settings sheet decides what they show.
    QString settingsTab() const { return m_settingsTab; }
    void setSettingsTab(const QString &tab);
    bool showSettingsSheet() const { return m_showSettingsSheet; }
    void setShowSettingsSheet(bool show);

    void openSettings(const QString &tab = QStringLiteral("general"));
    void openSettings(SettingsTab tab);
    // The page id a tab is stored under.
    static QString tabId(SettingsTab tab);
    void closeSettings();
    void openHistory();
    void openMeetings();
    void openInPerson();
    void openNotes();
    // Shows the screen and closes the settings sheet.
    void openScreen(MainScreen screen);

Q_SIGNALS:
    void screenChanged();
    void settingsTabChanged();
    void showSettingsSheetChanged();

private:
    MainScreen m_screen = MainScreen::history;
    QString m_settingsTab = QStringLiteral("general");
    bool m_showSettingsSheet = false;
};
