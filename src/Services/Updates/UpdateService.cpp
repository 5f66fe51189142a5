#include "Services/Updates/UpdateService.h"

#include "Core/Lifecycle/DismissModalUI.h"
#include "Storage/Settings/UserDefaults.h"

#include <QDebug>

namespace {
const QString kSkippedVersionKey = QStringLiteral("talvona.update.skippedVersion");
}

UpdateService &UpdateService::shared()
{
    static UpdateService service;
    return service;
}

bool UpdateService::updateAvailable() const
{
    if (!m_available)
        return false;
    bool skipped = false;
    const QString version = UserDefaults::optionalString(kSkippedVersionKey, &skipped);
    return !skipped || version != m_available->version;
}

void UpdateService::installAvailableUpdate()
{
    dismissModalUIThen([] { qInfo() << "[Talvona] update install is not available in this build"; });
}

void UpdateService::skipCurrentUpdate()
{
    if (!m_available)
        return;
    UserDefaults::setValue(kSkippedVersionKey, m_available->version);
    Q_EMIT changed();
}

void UpdateService::setAvailableUpdate(std::optional<AvailableUpdate> update)
{
    if (update == m_available)
        return;
    m_available = std::move(update);
    Q_EMIT changed();
}
