#pragma once

#include "FakeBackend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The meeting chat endpoint of the stand-in backend: POST /v1/meeting/chat
// answers with a Server-Sent Events stream. By default it streams a short
// answer in a few pieces and ends it with done; a test picks another ending
// with setReply (the builders below cover the ways a stream can end: CR LF
// framing, a connection cut in the middle of an event, a stream that stops
// without done, an error event). Routes a test adds later on the same path
// take precedence. Thread-safe.
namespace fake {

class FakeMeetingChatBackend
{
public:
    explicit FakeMeetingChatBackend(FakeBackend &backend);
    ~FakeMeetingChatBackend();

    // The answer to every later question (replaces the previous one).
    void setReply(const Reply &reply);
    // The JSON bodies of the questions received, in order.
    QList<QJsonObject> questions() const;

    // One SSE block: "event: <name>\ndata: <data>\n\n".
    static QByteArray block(const QString &event, const QByteArray &data);
    static QByteArray chunkBlock(const QString &delta);
    static QByteArray doneBlock(const QString &text);
    // An SSE body sent as the given pieces, each after `delayMs`. With
    // `cut` the connection closes after the last piece without ending the
    // chunked body.
    static Reply stream(const QList<QByteArray> &pieces, int delayMs = 0, bool cut = false);
    // The deltas as chunk events, then done with `doneText`, LF framing.
    static Reply answer(const QStringList &deltas, const QString &doneText);
    // The same with every line ending in CR LF.
    static Reply crlfAnswer(const QStringList &deltas, const QString &doneText);
    // The deltas, then half of another chunk event, then the connection drops.
    static Reply cutMidEvent(const QStringList &deltas);
    // The deltas, then the body ends cleanly without done or error.
    static Reply noDone(const QStringList &deltas);
    // The deltas, then an error event with this code and message.
    static Reply errorEvent(const QStringList &deltas, const QString &code, const QString &message);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace fake
