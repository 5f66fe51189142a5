#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One finished dictation as the history keeps it. Equal when all seven
// fields are equal.
struct HistoryItem
{
    QUuid id = QUuid::createUuid();
    QDateTime date;
    double durationSec = 0;
    QString rawText;
    QString cleanedText;
    std::optional<QString> appName;
    std::optional<QString> appBundleId;

    bool operator==(const HistoryItem &other) const = default;
};

Q_DECLARE_METATYPE(HistoryItem)

// The stored form: dates are seconds since 1 January 2001 UTC (a number with
// fraction), the id is the upper-case 36-character UUID text, and absent
// application fields leave their keys out.
QJsonObject toJson(const HistoryItem &item);
// Fails (nullopt) on a missing required key, a wrong type or a malformed id.
// Unknown keys are ignored; a null application field counts as absent.
std::optional<HistoryItem> historyItemFromJson(const QJsonObject &object);

// Seconds since 2001-01-01T00:00:00Z, the reference date of stored dates.
double secondsSince2001(const QDateTime &date);
QDateTime dateFromSecondsSince2001(double seconds);
