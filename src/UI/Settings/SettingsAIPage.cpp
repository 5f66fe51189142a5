/*
 * Builds the "Обработка" page as a placeholder page with the id "ai".
 */
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsAIPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(QStringLiteral("ai"), QStringLiteral("Обработка"), context.dark, parent);
}
