/*
 * Turns one server-sent-events block, made of its event name and data lines, into a DictateEvent,
 * and formats events for logs. The known names are status, chunk, done and error. Each payload is
 * a JSON object decoded through BackendJson, and a decoding failure drops the block instead of
 * throwing.
 */
#include "Services/Dictation/DictateEvent.h"

#include "Core/Net/BackendJson.h"
#include "Core/Net/DecodingError.h"

#include <QDebug>
#include <QJsonObject>

std::optional<DictateEvent> DictateEvent::decode(const std::optional<QString> &name, const QStringList &dataLines)
{
    if (!name || dataLines.isEmpty())
        return std::nullopt;
    // Multi-line data is joined with newlines, so the lines "{\"a\":" and "1}" become
    // "{\"a\":\n1}" before parsing.
    const QByteArray joined = dataLines.join(QLatin1Char('\n')).toUtf8();
    using namespace BackendJson;

    if (*name == QLatin1String("status")) {
        try {
            // A bad status payload is dropped silently, while a bad chunk or done payload is
            // logged.
            return status(requireString(parseObject(joined), QStringLiteral("stage")));
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("chunk")) {
        try {
            return chunk(requireString(parseObject(joined), QStringLiteral("delta")));
        } catch (const DecodingError &e) {
            qWarning().noquote() << "Talvona: failed to decode SSE chunk:" << e.description;
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("done")) {
        try {
            const QJsonObject o = parseObject(joined);
            // Both text and wordCount are required; if either fails to decode, the done event is
            // lost.
            return done(requireString(o, QStringLiteral("text")), requireInt(o, QStringLiteral("wordCount")));
        } catch (const DecodingError &e) {
            // The payload is the user's dictated text: log only its size.
            qWarning().noquote() << "Talvona: failed to decode SSE done:" << e.description
                                 << "payload length:" << joined.size();
            return std::nullopt;
        }
    }
    if (*name == QLatin1String("error")) {
        try {
            const QJsonObject o = parseObject(joined);
            const auto code = optionalString(o, QStringLiteral("code"));
            const auto message = optionalString(o, QStringLiteral("message"));
            // Both fields are optional here: when either comes back empty, its fallback is used,
            // so an error block still ends the reply.
            return error(code.value_or(QStringLiteral("unknown")), message.value_or(QStringLiteral("Ошибка сервера")));
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }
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
    // Error is the only alternative left once the other three fail.
    const auto *e = as<Error>();
    return QStringLiteral("error(%1, %2)").arg(e->code, e->message);
}
