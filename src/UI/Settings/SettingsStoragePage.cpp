/*
 * Builds the storage settings page as a placeholder that carries the page id, its bar label and
 * the theme.
 */
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsStoragePage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(QStringLiteral("storage"), QStringLiteral("Хранение"), context.dark, parent);
}
