#pragma once

class PermissionManager;
class QWidget;

// What every settings page is built with. A page reads and writes the
// settings itself; the sheet keeps no copy of what a page shows.
struct SettingsPageContext
{
    bool dark = false;
    PermissionManager *perms = nullptr;
};

// One factory per page, each in its own file. The page switch builds a fresh
// page with the factory each time the page is selected.
using SettingsPageFactory = QWidget *(*)(const SettingsPageContext &context, QWidget *parent);

QWidget *makeSettingsGeneralPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsRecordingPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsAIPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsIntegrationsPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsProfilesPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsStoragePage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsPermissionsPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsUpdatesPage(const SettingsPageContext &context, QWidget *parent);
QWidget *makeSettingsAboutPage(const SettingsPageContext &context, QWidget *parent);
