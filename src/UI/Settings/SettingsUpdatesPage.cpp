#include "Services/Updates/UpdateService.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/Updates/SettingsUpdatesView.h"

QWidget *makeSettingsUpdatesPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsUpdatesView(UpdateService::shared(), context.dark, {}, parent);
}
