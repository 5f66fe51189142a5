/*
 * Builds the updates settings page on the shared update service with the default release loader,
 * and names it by its page id.
 */
#include "Services/Updates/UpdateService.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/Updates/SettingsUpdatesView.h"

QWidget *makeSettingsUpdatesPage(const SettingsPageContext &context, QWidget *parent)
{
    auto *page = new SettingsUpdatesView(UpdateService::shared(), context.dark, {}, parent);
    page->setObjectName(QStringLiteral("updates"));
    return page;
}
