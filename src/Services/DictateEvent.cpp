/*
 * Turns one server-sent event, given as its name and its data lines, into a DictateEvent, and
 * formats an event back as text for logs. decode joins the data lines, parses them as one JSON
 * object and reads the fields each event name needs. The helpers it uses throw PayloadError on any
 * missing or mistyped field. Every failure, and an absent or unknown name, yields an empty
 * optional; only chunk and done failures are logged.
 */
#include "Services/DictateEvent.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <stdexcept>

namespace {

// Payload decoding failure; its text goes to the log only.
struct PayloadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Any JSON value other than an object, such as an array or a bare string, is rejected.
QJsonObject payloadObject(const QString &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        throw PayloadError("The data couldn't be read because it isn't in the correct format: "
                           + err.errorString().toStdString());
    if (!doc.isObject())
        throw PayloadError("Expected to decode a dictionary but found something else.");
    return doc.object();
}

QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Missing and null are the same failure; an empty string is accepted.
    if (v.isUndefined() || v.isNull())
        throw PayloadError("No value associated with key \"" + key.toStdString() + "\".");
    if (!v.isString())
        throw PayloadError("Expected a string for key \"" + key.toStdString() + "\".");
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // A present value of another type still throws, so a numeric code fails the whole error event.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw PayloadError("Expected a string for key \"" + key.toStdString() + "\".");
    return v.toString();
}

qint64 requiredInteger(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        throw PayloadError("No value associated with key \"" + key.toStdString() + "\".");
    // The NaN default makes a non-number fail the finiteness test as well.
    const double d = v.toDouble(std::nan(""));
    // A whole number within the range a double holds exactly; 2.5 or "3" fail.
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        throw PayloadError("Expected an integer for key \"" + key.toStdString() + "\".");
    // The bound keeps this cast within qint64.
    return qint64(d);
}

} // namespace

std::optional<DictateEvent> DictateEvent::decode(const std::optional<QString> &name, const QStringList &dataLines)
{
    // An event without a name or without data is dropped without a log.
    if (!name || dataLines.isEmpty())
        return std::nullopt;
    // Server-sent events split a multi-line payload over several data lines; joining with newlines
    // restores it.
    const QString joined = dataLines.join(QLatin1Char('\n'));

    if (*name == QLatin1String("status")) {
        try {
            return status(requiredString(payloadObject(joined), QStringLiteral("stage")));
        } catch (const PayloadError &) {
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("chunk")) {
        try {
            return chunk(requiredString(payloadObject(joined), QStringLiteral("delta")));
        } catch (const PayloadError &e) {
            qWarning().noquote() << "Talvona: failed to decode SSE chunk:" << e.what();
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("done")) {
        try {
            const QJsonObject o = payloadObject(joined);
            return done(requiredString(o, QStringLiteral("text")), requiredInteger(o, QStringLiteral("wordCount")));
        } catch (const PayloadError &e) {
            // The payload is the user's dictated text: log only its size.
            qWarning().noquote() << "Talvona: failed to decode SSE done:" << e.what()
                                 << "payload length:" << joined.size();
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("error")) {
        try {
            const QJsonObject o = payloadObject(joined);
            const auto code = optionalString(o, QStringLiteral("code"));
            const auto message = optionalString(o, QStringLiteral("message"));
            // Missing fields get defaults: the code "unknown" and a fixed fallback message.
            return error(code.value_or(QStringLiteral("unknown")), message.value_or(QStringLiteral("Ошибка сервера")));
        } catch (const PayloadError &) {
            return std::nullopt;
        }
    }
    // Unknown event names are dropped without a log.
    return std::nullopt;
}

QString DictateEvent::toString() const
{
    if (auto s = as<Status>())
        return QStringLiteral("status(%1)").arg(s->stage);
    if (auto c = as<Chunk>())
        return QStringLiteral("chunk(%1)").arg(c->delta);
    if (auto d = as<Done>())
        return QStringLiteral("done(%1, %2)").arg(d->text).arg(d->wordCount);
    // Anything that is not Status, Chunk or Done is formatted as Error.
    const auto *e = as<Error>();
    return QStringLiteral("error(%1, %2)").arg(e->code, e->message);
}
