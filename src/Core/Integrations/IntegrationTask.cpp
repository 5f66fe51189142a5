/*
 * Builds each destination's task body as nested subsets: the full form extends the Bitrix24 form,
 * which extends the Slack form, so a field added to a smaller form reaches the larger ones.
 */
#include "Core/Integrations/IntegrationTask.h"

#include "Core/Integrations/IntegrationJson.h"

using IntegrationJson::put;

QJsonObject IntegrationTask::toFullJson() const
{
    QJsonObject o = toBitrixJson();
    put(o, QStringLiteral("importance"), importance);
    put(o, QStringLiteral("confidence"), confidence);
    return o;
}

QJsonObject IntegrationTask::toBitrixJson() const
{
    QJsonObject o = toSlackJson();
    put(o, QStringLiteral("description"), description);
    put(o, QStringLiteral("quote"), quote);
    return o;
}

QJsonObject IntegrationTask::toSlackJson() const
{
    // The title is always sent, even when empty.
    QJsonObject o { { QStringLiteral("title"), title } };
    put(o, QStringLiteral("ownerHint"), ownerHint);
    put(o, QStringLiteral("dueOn"), dueOn);
    put(o, QStringLiteral("dueHint"), dueHint);
    return o;
}
