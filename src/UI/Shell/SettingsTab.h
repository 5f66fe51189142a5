#pragma once

#include <QObject>

// The pages of the settings sheet, in page-bar order. Each name is the page's
// id as the navigator stores it.
namespace SettingsTabs {
Q_NAMESPACE

enum class SettingsTab {
    general,
    recording,
    ai,
    integrations,
    profiles,
    storage,
    permissions,
    updates,
    about,
};
Q_ENUM_NS(SettingsTab)

} // namespace SettingsTabs

using SettingsTabs::SettingsTab;
