/*
 * Holds the app's navigation state, which main screen is shown, which settings tab is selected and
 * whether the settings sheet is up, with one change signal per value. Each setter emits only on a
 * real change, so listeners such as the settings view see no repeats. The open and close helpers
 * combine these setters in a fixed order.
 */
#include "UI/Shell/AppNavigator.h"

#include <QMetaEnum>

AppNavigator &AppNavigator::shared()
{
    // A function-local static, created on first use and shared by every caller of shared().
    static AppNavigator instance;
    return instance;
}

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
{
}

void AppNavigator::setScreen(MainScreen screen)
{
    // Setting the same screen again emits nothing.
    if (m_screen == screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void AppNavigator::setSettingsTab(const QString &tab)
{
    if (m_settingsTab == tab)
        return;
    m_settingsTab = tab;
    Q_EMIT settingsTabChanged();
}

void AppNavigator::setShowSettingsSheet(bool show)
{
    if (m_showSettingsSheet == show)
        return;
    m_showSettingsSheet = show;
    Q_EMIT showSettingsSheetChanged();
}

void AppNavigator::openSettings(const QString &tab)
{
    // The tab is set before the sheet is shown, so the sheet opens already on the requested page.
    setSettingsTab(tab);
    setShowSettingsSheet(true);
}

void AppNavigator::openSettings(SettingsTab tab) { openSettings(tabId(tab)); }

QString AppNavigator::tabId(SettingsTab tab)
{
    // Uses the enum key's name as the tab id, so each key must be spelled like a settings page id;
    // a value with no key yields an empty id, which the settings view shows as About.
    return QString::fromLatin1(QMetaEnum::fromType<SettingsTab>().valueToKey(int(tab)));
}

void AppNavigator::closeSettings() { setShowSettingsSheet(false); }

void AppNavigator::openScreen(MainScreen screen)
{
    // Switching screens always closes the settings sheet as well.
    setScreen(screen);
    setShowSettingsSheet(false);
}

void AppNavigator::openHistory() { openScreen(MainScreen::history); }
void AppNavigator::openMeetings() { openScreen(MainScreen::meetings); }
void AppNavigator::openInPerson() { openScreen(MainScreen::inPerson); }
void AppNavigator::openNotes() { openScreen(MainScreen::notes); }
