/*
 * Serves POST /v1/meeting/chat from state kept behind a mutex: each request's JSON body is
 * appended to the question list and the current reply is returned. Static builders assemble
 * Server-Sent Events replies from event/data blocks, sending each piece after a delay. Variants
 * cover CR LF framing, a cut connection, a missing done event and an error event.
 */
#include "FakeMeetingChatBackend.h"

#include <QJsonDocument>

#include <mutex>

namespace fake {

namespace {

    QByteArray jsonText(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

    QList<QByteArray> chunkBlocks(const QStringList &deltas)
    {
        QList<QByteArray> out;
        for (const QString &d : deltas)
            out << FakeMeetingChatBackend::chunkBlock(d);
        return out;
    }

} // namespace

struct FakeMeetingChatBackend::Impl
{
    mutable std::mutex mutex;
    // By default the reply is three chunk deltas followed by a done event carrying their joined
    // text.
    Reply reply = FakeMeetingChatBackend::answer(
        { QStringLiteral("По записи встречи "), QStringLiteral("договорились выпустить релиз "),
            QStringLiteral("в пятницу; Анна готовит заметки.") },
        QStringLiteral("По записи встречи договорились выпустить релиз в пятницу; Анна готовит заметки."));
    QList<QJsonObject> questions;
};

FakeMeetingChatBackend::FakeMeetingChatBackend(FakeBackend &backend)
    : d(std::make_shared<Impl>())
{
    std::weak_ptr<Impl> weak = d;
    // The route holds only a weak pointer, so after this object is destroyed the route still
    // answers, with 404, instead of touching freed state.
    backend.on(QStringLiteral("POST"), QStringLiteral("/v1/meeting/chat"), [weak](const RecordedRequest &req) {
        const auto impl = weak.lock();
        if (!impl)
            return Reply::json(404, R"({"code":"not_found","message":"no chat in the fake backend"})");
        std::lock_guard lock(impl->mutex);
        impl->questions.append(QJsonDocument::fromJson(req.body).object());
        return impl->reply;
    });
}

FakeMeetingChatBackend::~FakeMeetingChatBackend() = default;

void FakeMeetingChatBackend::setReply(const Reply &reply)
{
    std::lock_guard lock(d->mutex);
    d->reply = reply;
}

QList<QJsonObject> FakeMeetingChatBackend::questions() const
{
    std::lock_guard lock(d->mutex);
    return d->questions;
}

QByteArray FakeMeetingChatBackend::block(const QString &event, const QByteArray &data)
{
    return "event: " + event.toUtf8() + "\ndata: " + data + "\n\n";
}

QByteArray FakeMeetingChatBackend::chunkBlock(const QString &delta)
{
    return block(QStringLiteral("chunk"), jsonText({ { "delta", delta } }));
}

QByteArray FakeMeetingChatBackend::doneBlock(const QString &text)
{
    return block(QStringLiteral("done"), jsonText({ { "text", text } }));
}

Reply FakeMeetingChatBackend::stream(const QList<QByteArray> &pieces, int delayMs, bool cut)
{
    Reply r;
    r.status = 200;
    r.contentType = "text/event-stream";
    for (const QByteArray &p : pieces)
        r.pieces.push_back({ delayMs, p });
    // No pieces: an empty body with its length, not an empty chunk (which
    // would end the chunked body early).
    r.dropAfterPieces = cut;
    return r;
}

Reply FakeMeetingChatBackend::answer(const QStringList &deltas, const QString &doneText)
{
    // Every ready-made reply spaces its pieces 5 ms apart.
    return stream(chunkBlocks(deltas) << doneBlock(doneText), 5);
}

Reply FakeMeetingChatBackend::crlfAnswer(const QStringList &deltas, const QString &doneText)
{
    QList<QByteArray> pieces = chunkBlocks(deltas) << doneBlock(doneText);
    for (QByteArray &p : pieces)
        p.replace("\n", "\r\n");
    return stream(pieces, 5);
}

Reply FakeMeetingChatBackend::cutMidEvent(const QStringList &deltas)
{
    // The first 20 bytes of a chunk block are "event: chunk", its newline, "data: " and the
    // opening brace, so the cut falls inside the JSON.
    const QByteArray half = chunkBlock(QStringLiteral("и ещё")).left(20);
    return stream(chunkBlocks(deltas) << half, 5, true);
}

Reply FakeMeetingChatBackend::noDone(const QStringList &deltas) { return stream(chunkBlocks(deltas), 5); }

Reply FakeMeetingChatBackend::errorEvent(const QStringList &deltas, const QString &code, const QString &message)
{
    return stream(
        chunkBlocks(deltas) << block(QStringLiteral("error"), jsonText({ { "code", code }, { "message", message } })),
        5);
}

} // namespace fake
