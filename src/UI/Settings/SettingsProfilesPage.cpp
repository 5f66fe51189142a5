/*
 * Makes the "Профили" settings page as a placeholder with the id "profiles".
 */
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsProfilesPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(QStringLiteral("profiles"), QStringLiteral("Профили"), context.dark, parent);
}
