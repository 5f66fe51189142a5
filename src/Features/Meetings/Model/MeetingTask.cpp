/*
 * Holds one task found in a meeting, with JSON conversion, a confidence test, a composite key and
 * a hash. fromJson requires title and reads the seven other fields as optional strings; toJson
 * writes title and then only the optionals that are present, so absent keys stay absent. Equality
 * and qHash cover every field.
 */
#include "Features/Meetings/Model/MeetingTask.h"

#include "Features/Meetings/Model/MeetingJson.h"

// Parameters are taken by value and moved into the members.
MeetingTask::MeetingTask(QString title, std::optional<QString> description, std::optional<QString> ownerHint,
    std::optional<QString> dueOn, std::optional<QString> dueHint, std::optional<QString> importance,
    std::optional<QString> confidence, std::optional<QString> quote)
    : title(std::move(title))
    , description(std::move(description))
    , ownerHint(std::move(ownerHint))
    , dueOn(std::move(dueOn))
    , dueHint(std::move(dueHint))
    , importance(std::move(importance))
    , confidence(std::move(confidence))
    , quote(std::move(quote))
{
}

// A missing confidence counts as "high", so only an explicit "low" gives false; "Low" or "medium"
// count as confident.
bool MeetingTask::isConfident() const { return confidence.value_or(QStringLiteral("high")) != QLatin1String("low"); }

QString MeetingTask::id() const
{
    // Example: title "Send deck", no dueOn and ownerHint "me" give "Send deck||me".
    return title + QLatin1Char('|') + dueOn.value_or(QString()) + QLatin1Char('|') + ownerHint.value_or(QString());
}

MeetingTask MeetingTask::fromJson(const QJsonObject &o)
{
    MeetingTask t;
    t.title = BackendJson::requireString(o, QStringLiteral("title"));
    t.description = BackendJson::optionalString(o, QStringLiteral("description"));
    t.ownerHint = BackendJson::optionalString(o, QStringLiteral("ownerHint"));
    t.dueOn = BackendJson::optionalString(o, QStringLiteral("dueOn"));
    t.dueHint = BackendJson::optionalString(o, QStringLiteral("dueHint"));
    t.importance = BackendJson::optionalString(o, QStringLiteral("importance"));
    t.confidence = BackendJson::optionalString(o, QStringLiteral("confidence"));
    t.quote = BackendJson::optionalString(o, QStringLiteral("quote"));
    return t;
}

QJsonObject MeetingTask::toJson() const
{
    QJsonObject o { { QStringLiteral("title"), title } };
    MeetingJson::put(o, QStringLiteral("description"), description);
    MeetingJson::put(o, QStringLiteral("ownerHint"), ownerHint);
    MeetingJson::put(o, QStringLiteral("dueOn"), dueOn);
    MeetingJson::put(o, QStringLiteral("dueHint"), dueHint);
    MeetingJson::put(o, QStringLiteral("importance"), importance);
    MeetingJson::put(o, QStringLiteral("confidence"), confidence);
    MeetingJson::put(o, QStringLiteral("quote"), quote);
    return o;
}

size_t qHash(const MeetingTask &t, size_t seed)
{
    // Absent and empty hash alike; equality still tells them apart.
    const auto v = [](const std::optional<QString> &s) { return s.value_or(QString()); };
    // Every field that equality compares is included, in declaration order, so equal tasks hash
    // equal.
    return qHashMulti(seed, t.title, v(t.description), v(t.ownerHint), v(t.dueOn), v(t.dueHint), v(t.importance),
        v(t.confidence), v(t.quote));
}
