/*
 * Decodes a chat answer's event stream into chunk, done and error events. feed() slices the
 * incoming bytes into kFeedPiece pieces and passes each to the SseParser. It then pulls every
 * completed block and hands it to take(), which decodes the block and sets m_ended on the first
 * terminal event. After each piece, the parser's pending bytes are checked against the block
 * limit. finish() decodes a trailing block that has no closing blank line, but only if the stream
 * neither ended nor overflowed; the static decode(), parseEventBlock() and errorMessage() share
 * the two JSON helpers in the anonymous namespace.
 */
#include "Features/Meetings/Chat/MeetingChatStreamReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Returns nullopt both for malformed JSON and for valid JSON whose top level is an array or a
// scalar, so callers only ever see an object.
std::optional<QJsonObject> parseObject(const QString &payload)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// An optional string field: absent or null is no value; another type makes
// the whole payload undecodable (nullopt of the outer optional).
std::optional<std::optional<QString>> optionalString(const QJsonObject &o, const QString &key)
{
    // Example: {"text": null} or {} gives an engaged outer optional with an empty inner one, while
    // {"text": 5} gives nullopt.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>();
    if (!v.isString())
        return std::nullopt;
    return std::optional<QString>(v.toString());
}

} // namespace

// Example with the default limits: a 200 KB read goes in as pieces of 64, 64, 64 and 8 KB. If an
// unfinished block exceeds 1 MB after any piece, the loop stops and the rest of the bytes are
// never fed.
QList<MeetingChatEvent> MeetingChatStreamReader::feed(QByteArrayView bytes)
{
    QList<MeetingChatEvent> out;
    // In pieces, so that one large read cannot push the buffer far past the
    // limit before it is checked.
    while (!bytes.isEmpty() && !m_ended && !m_overflowed) {
        const QByteArrayView piece = bytes.first(qMin(bytes.size(), kFeedPiece));
        bytes = bytes.sliced(piece.size());
        m_parser.feed(piece);
        // Stops at the first terminal event, so blocks already buffered behind a done or error are
        // never decoded.
        while (!m_ended) {
            std::optional<SseParser::Block> block = m_parser.next();
            if (!block)
                break;
            take(std::move(block), out);
        }
        // Skipped once ended, so a stream that reached done or error never also reports overflow.
        if (!m_ended && m_parser.pending() > m_maxBlockBytes)
            m_overflowed = true;
    }
    return out;
}

std::optional<MeetingChatEvent> MeetingChatStreamReader::finish()
{
    // After an end or an overflow, whatever the parser still holds is ignored.
    if (m_ended || m_overflowed)
        return std::nullopt;
    QList<MeetingChatEvent> out;
    take(m_parser.finish(), out);
    // Empty when there was no leftover block or the block decoded to nothing.
    if (out.isEmpty())
        return std::nullopt;
    return out.first();
}

void MeetingChatStreamReader::take(std::optional<SseParser::Block> block, QList<MeetingChatEvent> &out)
{
    if (!block)
        return;
    // Blocks that decode to nothing, such as unnamed blocks or unknown event names, are dropped
    // without touching m_ended.
    std::optional<MeetingChatEvent> event = decode(block->event, block->data);
    if (!event)
        return;
    // Once this is true, both feed() and finish() refuse further blocks, so it is never reset back
    // to false.
    m_ended = event->isTerminal();
    out.append(std::move(*event));
}

std::optional<MeetingChatEvent> MeetingChatStreamReader::decode(
    const std::optional<QString> &name, const QStringList &dataLines)
{
    if (!name)
        return std::nullopt;
    // Several data lines are joined with newlines before parsing, so a JSON object spread over
    // more than one data line still parses.
    const QString payload = dataLines.join(QLatin1Char('\n'));
    if (*name == QLatin1String("chunk")) {
        const std::optional<QJsonObject> o = parseObject(payload);
        if (!o)
            return std::nullopt;
        const QJsonValue delta = o->value(QStringLiteral("delta"));
        if (!delta.isString())
            return std::nullopt;
        return MeetingChatEvent::chunk(delta.toString());
    }
    if (*name == QLatin1String("done")) {
        QString text;
        // A done event is produced whatever the payload holds: bad JSON, a non-object, or a
        // missing, null or non-string text all leave the text empty.
        if (const std::optional<QJsonObject> o = parseObject(payload)) {
            if (const auto value = optionalString(*o, QStringLiteral("text")))
                text = value->value_or(QString());
        }
        return MeetingChatEvent::done(text);
    }
    if (*name == QLatin1String("error")) {
        // The defaults stand when the payload is not a JSON object or when either field has the
        // wrong type. A field that is absent or null keeps only its own default.
        QString code = QStringLiteral("error");
        QString message = QStringLiteral("Произошла ошибка");
        if (const std::optional<QJsonObject> o = parseObject(payload)) {
            const auto c = optionalString(*o, QStringLiteral("code"));
            const auto m = optionalString(*o, QStringLiteral("message"));
            // One field of the wrong type spoils the whole payload.
            if (c && m) {
                code = c->value_or(code);
                message = m->value_or(message);
            }
        }
        return MeetingChatEvent::error(code, message);
    }
    // Any other event name yields no event.
    return std::nullopt;
}

std::optional<MeetingChatEvent> MeetingChatStreamReader::parseEventBlock(QByteArrayView block)
{
    // A block the parser cannot split into an event and data lines yields nothing.
    const std::optional<SseParser::Block> parsed = SseParser::parseBlock(block);
    if (!parsed)
        return std::nullopt;
    return decode(parsed->event, parsed->data);
}

QString MeetingChatStreamReader::errorMessage(QByteArrayView body, int status)
{
    // Example with status 429: {"code":"quota","message":""} returns "quota", and {"message":7}
    // returns the fallback text with 429 in it.
    const QString fallback = QStringLiteral("Ошибка сервера (%1)").arg(status);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fallback;
    const auto code = optionalString(doc.object(), QStringLiteral("code"));
    const auto message = optionalString(doc.object(), QStringLiteral("message"));
    if (!code || !message)
        return fallback;
    if (*message && !(*message)->isEmpty())
        return **message;
    if (*code)
        return **code;
    return fallback;
}
