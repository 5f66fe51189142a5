#pragma once

#include <QObject>

// The screens of the main window, in sidebar order.
namespace MainScreens {
Q_NAMESPACE

enum class MainScreen {
    history, // dictation history
    meetings, // calls
    inPerson, // in-person meetings
    notes, // voice notes
};
Q_ENUM_NS(MainScreen)

} // namespace MainScreens

using MainScreens::MainScreen;
