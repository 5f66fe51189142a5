/*
 * Builds the "Интеграции" page as a placeholder page with the id "integrations".
 */
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsIntegrationsPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(
        QStringLiteral("integrations"), QStringLiteral("Интеграции"), context.dark, parent);
}
