/*
 * Decodes one JSON text frame from the dictate-stream WebSocket into a DictateStreamEvent, and
 * formats events for logs. The "type" field picks the alternative. The text, code, message and
 * words fields are read leniently: a missing or wrongly typed field gets a default instead of
 * rejecting the frame. Closed never comes from a frame.
 */
#include "Services/Dictation/DictateStreamEvent.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// The fallback is used both when the key is missing and when its value is not a string, such as a
// number.
QString stringOr(const QJsonObject &o, const char *key, const QString &fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

// A number that is not a whole number counts as absent.
qint64 wordsOf(const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("words"));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Example: 12 gives 12 and -3 gives -3, while 3.5, NaN, infinity or a magnitude past the bound
    // all give 0.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return 0;
    return qint64(d);
}

} // namespace

std::optional<DictateStreamEvent> DictateStreamEvent::fromTextFrame(const QString &frame)
{
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        // Only the first 200 characters of a non-JSON frame are logged.
        qWarning().noquote() << "Talvona: dictate-stream message not JSON:" << frame.left(200);
        return std::nullopt;
    }
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue typeValue = o.value(QLatin1String("type"));
    if (!typeValue.isString())
        return std::nullopt;
    const QString type = typeValue.toString();
    // Text is read for every type and is empty when absent; only partial, final, cleaned and done
    // use it.
    const QString text = stringOr(o, "text", QString());

    if (type == QLatin1String("ready"))
        return DictateStreamEvent { Ready {} };
    if (type == QLatin1String("partial"))
        return DictateStreamEvent { Partial { text } };
    if (type == QLatin1String("final"))
        return DictateStreamEvent { Final { text, wordsOf(o) } };
    if (type == QLatin1String("cleaning"))
        return DictateStreamEvent { Cleaning {} };
    if (type == QLatin1String("cleaned"))
        return DictateStreamEvent { Cleaned { text, wordsOf(o) } };
    if (type == QLatin1String("done"))
        return DictateStreamEvent { Done { text, wordsOf(o) } };
    // A missing or non-string code becomes "unknown", and a missing message gets a generic
    // fallback.
    if (type == QLatin1String("error"))
        return DictateStreamEvent { Error {
            stringOr(o, "code", QStringLiteral("unknown")), stringOr(o, "message", QStringLiteral("Ошибка")) } };
    qWarning().noquote() << "Talvona: dictate-stream unknown event type" << type;
    return std::nullopt;
}

QString DictateStreamEvent::toString() const
{
    if (auto e = as<Partial>())
        return QStringLiteral("partial(%1)").arg(e->text);
    if (auto e = as<Final>())
        return QStringLiteral("final(%1, %2)").arg(e->text).arg(e->words);
    if (auto e = as<Cleaned>())
        return QStringLiteral("cleaned(%1, %2)").arg(e->text).arg(e->words);
    if (auto e = as<Done>())
        return QStringLiteral("done(%1, %2)").arg(e->text).arg(e->words);
    if (auto e = as<Error>())
        return QStringLiteral("error(%1, %2)").arg(e->code, e->message);
    if (as<Ready>())
        return QStringLiteral("ready");
    if (as<Cleaning>())
        return QStringLiteral("cleaning");
    // Closed is the only alternative left.
    return QStringLiteral("closed");
}
