#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsPlaceholderPage.h"

QWidget *makeSettingsUpdatesPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPlaceholderPage(QStringLiteral("updates"), QStringLiteral("Обновления"), context.dark, parent);
}
