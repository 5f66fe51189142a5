#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A stand-in for the Talvona backend on a loopback port. It records every
// request and answers from a script that each test sets. Routes are
// "METHOD /path" with an optional trailing "*" that matches any rest of the
// path; the most recently added matching route wins. The server runs on its
// own threads; the accessors are thread-safe.
namespace fake {

struct RecordedRequest
{
    QString method;
    QString path; // without the query
    QString query; // raw, without "?"
    QMap<QString, QString> headers; // names in lower case
    QByteArray body; // empty for multipart/form-data: httplib hands those over as parts
    struct Part
    {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray content;
    };
    QList<Part> parts;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
};

struct Reply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // before anything is sent
    bool drop = false; // send headers, then close the connection mid-body

    // A streamed body: each piece is sent after its pause, as a chunk.
    struct Piece
    {
        int delayMs;
        QByteArray bytes;
    };
    std::vector<Piece> pieces;
    bool dropAfterPieces = false; // end the stream abruptly after the pieces

    static Reply json(int status, const QByteArray &body)
    {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }
    static Reply empty(int status)
    {
        Reply r;
        r.status = status;
        r.contentType.clear();
        return r;
    }
};

using Handler = std::function<Reply(const RecordedRequest &)>;

class FakeBackend
{
public:
    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Standing answer for a route (replaces an earlier one for the same route).
    void on(const QString &method, const QString &path, const Reply &reply);
    void on(const QString &method, const QString &path, Handler handler);
    // One-shot answers, used in order before the standing answer.
    void once(const QString &method, const QString &path, const Reply &reply);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &method, const QString &path) const;
    int count(const QString &method, const QString &path) const;
    // Spins the Qt event loop until `n` requests to the route arrived.
    bool waitForCount(const QString &method, const QString &path, int n, int timeoutMs = 5000) const;

    void clearRequests();
    void resetRoutes();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fake
