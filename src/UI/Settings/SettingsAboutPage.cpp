/*
 * Builds the "О программе" page as a placeholder page with the id "about".
 */
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsAboutPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(QStringLiteral("about"), QStringLiteral("О программе"), context.dark, parent);
}
