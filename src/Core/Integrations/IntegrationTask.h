#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One meeting task as the integrations send it. The meeting model converts its
// tasks into these; each destination sends only the fields it knows.
struct IntegrationTask
{
    QString title;
    std::optional<QString> description;
    std::optional<QString> ownerHint;
    std::optional<QString> dueOn;
    std::optional<QString> dueHint;
    std::optional<QString> importance;
    std::optional<QString> confidence;
    std::optional<QString> quote;

    // Every field that is present (Asana).
    QJsonObject toFullJson() const;
    // All but importance and confidence (Bitrix24).
    QJsonObject toBitrixJson() const;
    // Title, owner and due date only (Slack).
    QJsonObject toSlackJson() const;

    bool operator==(const IntegrationTask &) const = default;
};
