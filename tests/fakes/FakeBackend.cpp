/*
 * Runs an HTTP server on a free loopback port in its own thread and answers every method and path
 * through Impl::serve. serve records each request, then picks a reply from the routes that tests
 * set with on() and once(). A route's queued once-replies are used first, oldest first, and then
 * its handler; with no matching route the answer is a JSON 404. A reply can be delayed, cut off
 * mid-body, or streamed as chunked pieces. Multipart bodies bypass the library's parser: a
 * pre-routing step relabels them and serve() splits them itself. One mutex guards the routes and
 * the recorded requests between the server thread and the test.
 */
#include "FakeBackend.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace fake {

namespace {

    bool pathMatches(const QString &pattern, const QString &path)
    {
        if (pattern.endsWith(QLatin1Char('*')))
            return path.startsWith(pattern.left(pattern.size() - 1));
        return pattern == path;
    }

    // Where the pre-routing step keeps a multipart request's own content type
    // while the library reads its body raw.
    const char *const kRawMultipart = "X-Fake-Multipart-Content-Type";

    // The parts of a multipart/form-data body. The library's own parser costs
    // close to a second per 10 MiB; one search for each delimiter does not.
    QList<RecordedRequest::Part> splitMultipart(const std::string &contentType, const std::string &body)
    {
        QList<RecordedRequest::Part> parts;
        // Without a boundary there is nothing to split, and no parts are returned.
        const auto at = contentType.find("boundary=");
        if (at == std::string::npos)
            return parts;
        // The boundary runs from after "boundary=" to the next ';', with quotes removed:
        // `multipart/form-data; boundary="xyz"` gives the delimiter "--xyz".
        std::string boundary = contentType.substr(at + 9);
        boundary = boundary.substr(0, boundary.find(';'));
        if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
            boundary = boundary.substr(1, boundary.size() - 2);
        const std::string delimiter = "--" + boundary;
        const char *begin = body.data();
        const char *end = begin + body.size();
        // Searches the rest of the body, giving nullptr when the text is absent or when the start
        // lies past the end.
        auto find = [&](const char *from, const std::string &what) -> const char * {
            if (from > end)
                return nullptr;
            return static_cast<const char *>(memmem(from, size_t(end - from), what.data(), what.size()));
        };
        const char *cursor = find(begin, delimiter);
        // A part's content ends at the CRLF before the next delimiter, so that CRLF is not part of
        // the content.
        const std::string next = "\r\n" + delimiter;
        while (cursor) {
            cursor += delimiter.size();
            if (end - cursor >= 2 && cursor[0] == '-' && cursor[1] == '-')
                break; // the closing delimiter
            // Anything but CRLF after a delimiter, or a part whose headers or end cannot be found,
            // stops the split and keeps the parts read so far.
            if (end - cursor < 2 || cursor[0] != '\r' || cursor[1] != '\n')
                break;
            cursor += 2;
            const char *headEnd = find(cursor, "\r\n\r\n");
            if (!headEnd)
                break;
            const char *contentEnd = find(headEnd + 4, next);
            if (!contentEnd)
                break;
            RecordedRequest::Part part;
            // Header lines are split on LF and trimmed, which also removes the CR; header names
            // are compared in lower case.
            const QList<QByteArray> lines = QByteArray(cursor, headEnd - cursor).split('\n');
            for (QByteArray line : lines) {
                line = line.trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-type") {
                    part.contentType = QString::fromUtf8(value);
                } else if (name == "content-disposition") {
                    for (const QByteArray &param : value.split(';')) {
                        const QByteArray p = param.trimmed();
                        // Takes the value of a quoted parameter: name="audio" gives "audio", while
                        // an unquoted value gives an empty string.
                        auto quoted = [&](const char *key) {
                            const QByteArray k = QByteArray(key) + "=\"";
                            return p.startsWith(k) && p.endsWith('"') ? QString::fromUtf8(p.mid(k.size()).chopped(1))
                                                                      : QString();
                        };
                        if (p.startsWith("name="))
                            part.name = quoted("name");
                        else if (p.startsWith("filename="))
                            part.fileName = quoted("filename");
                    }
                }
            }
            part.content = QByteArray(headEnd + 4, contentEnd - (headEnd + 4));
            parts.append(part);
            // Skips the CRLF, so the cursor sits on the next delimiter for the next round.
            cursor = contentEnd + 2;
        }
        return parts;
    }

    // A method and a path pattern, with the handler set by on() and the replies queued by once().
    struct Route
    {
        QString method;
        QString path;
        Handler handler;
        std::deque<Reply> onceReplies;
    };

} // namespace

struct FakeBackend::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<Route> routes;
    QList<RecordedRequest> recorded;

    Route *findRoute(const QString &method, const QString &path)
    {
        // The newest route is checked first, so a route added later wins when several patterns
        // match the same path.
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->method == method && pathMatches(it->path, path))
                return &*it;
        }
        return nullptr;
    }

    // Finds the route by exact method and exact pattern text and adds it when absent, so on() and
    // once() for the same pattern share one route.
    Route &routeFor(const QString &method, const QString &path)
    {
        for (auto &r : routes) {
            if (r.method == method && r.path == path)
                return r;
        }
        routes.push_back(Route { method, path, {}, {} });
        return routes.back();
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        RecordedRequest rec;
        rec.method = QString::fromStdString(req.method);
        rec.path = QString::fromStdString(req.path);
        // The query is kept as the raw text after '?', without decoding.
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            rec.query = QString::fromStdString(req.target.substr(q + 1));
        // Header names are stored in lower case, so a lookup of "content-type" works whatever case
        // the client sent.
        for (const auto &[name, value] : req.headers)
            rec.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        const QString rawMultipart = QString::fromLatin1(kRawMultipart).toLower();
        // For a relabeled multipart request, the saved original content type goes back under
        // content-type, and the raw body is split into parts instead of being kept as the body.
        if (rec.headers.contains(rawMultipart)) {
            rec.headers.insert(QStringLiteral("content-type"), rec.headers.take(rawMultipart));
            rec.parts = splitMultipart(req.get_header_value(kRawMultipart), req.body);
        } else {
            rec.body = QByteArray::fromStdString(req.body);
        }
        for (const auto &[name, file] : req.files)
            rec.parts.append({ QString::fromStdString(file.name), QString::fromStdString(file.filename),
                QString::fromStdString(file.content_type), QByteArray::fromStdString(file.content) });

        Reply reply;
        bool found = false;
        {
            std::lock_guard lock(mutex);
            // The request is recorded before a reply is chosen, so requests() shows it even while
            // its handler runs.
            recorded.append(rec);
            if (Route *route = findRoute(rec.method, rec.path)) {
                if (!route->onceReplies.empty()) {
                    reply = route->onceReplies.front();
                    route->onceReplies.pop_front();
                    found = true;
                } else if (route->handler) {
                    // The handler is copied, so it stays valid if on() replaces it while the lock
                    // is released. Running it unlocked also lets it call back into this object
                    // without deadlocking on the non-recursive mutex.
                    Handler h = route->handler;
                    // Handlers may take time; run them without the lock.
                    mutex.unlock();
                    reply = h(rec);
                    // The mutex is locked again because the lock_guard unlocks it when the block
                    // ends.
                    mutex.lock();
                    found = true;
                }
            }
        }
        if (!found)
            reply = Reply::json(404, R"({"code":"not_found","message":"no such route in the fake backend"})");

        // The delay comes before any status or header is set, so the whole response is late.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));

        res.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        const std::string contentType = reply.contentType.toStdString();

        if (reply.drop) {
            // The content length is declared as twice the body, but only half is written before
            // the provider fails. An empty body becomes 64 'x', which declares 128 bytes and sends
            // 32.
            const std::string body = reply.body.isEmpty() ? std::string(64, 'x') : reply.body.toStdString();
            res.set_content_provider(body.size() * 2, contentType.empty() ? "application/octet-stream" : contentType,
                [body](size_t, size_t, httplib::DataSink &sink) {
                    sink.write(body.data(), body.size() / 2);
                    return false; // closes the connection mid-body
                });
            return;
        }
        if (!reply.pieces.empty()) {
            // The state is shared because the provider is called once per chunk; each call sleeps
            // for its piece's delay and then writes that one piece.
            auto pieces = std::make_shared<std::vector<Reply::Piece>>(reply.pieces);
            const bool dropAfter = reply.dropAfterPieces;
            auto index = std::make_shared<size_t>(0);
            res.set_chunked_content_provider(contentType.empty() ? "text/event-stream" : contentType,
                [pieces, index, dropAfter](size_t, httplib::DataSink &sink) {
                    // After the last piece the stream is finished normally, or, with
                    // dropAfterPieces, aborted without the closing chunk.
                    if (*index >= pieces->size()) {
                        if (dropAfter)
                            return false;
                        sink.done();
                        return true;
                    }
                    const auto &p = (*pieces)[(*index)++];
                    if (p.delayMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(p.delayMs));
                    return sink.write(p.bytes.constData(), size_t(p.bytes.size()));
                });
            return;
        }
        // With neither a body nor a content type, the response carries only the status and the
        // headers.
        if (!reply.body.isEmpty() || !contentType.empty())
            res.set_content(reply.body.toStdString(), contentType.empty() ? "application/octet-stream" : contentType);
    }
};

FakeBackend::FakeBackend()
    : d(std::make_unique<Impl>())
{
    // Method handlers, not a pre-routing handler: only these see the request body.
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->serve(req, res); };
    // Every method on every path goes to serve(), so routing is done by findRoute and not by the
    // library.
    d->server.Get(".*", handler);
    d->server.Options(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    // A multipart body is read raw and split by serve(): the request is made
    // to look like a plain one until then.
    d->server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // Relabeling the body as octet-stream keeps the library from parsing it as multipart; the
        // original type is kept under kRawMultipart for serve().
        if (req.is_multipart_form_data()) {
            auto &request = const_cast<httplib::Request &>(req);
            const std::string type = request.get_header_value("Content-Type");
            request.headers.erase("Content-Type");
            request.headers.emplace("Content-Type", "application/octet-stream");
            request.headers.emplace(kRawMultipart, type);
        }
        // Unhandled lets routing go on to the method handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    d->server.set_keep_alive_max_count(1000);
    // The library picks a free port on loopback; port() and baseUrl() report it.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Blocks until the server thread is listening, so requests sent right after construction are
    // accepted.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeBackend::~FakeBackend()
{
    // stop() makes listen_after_bind return, so the join below ends.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int FakeBackend::port() const { return d->port; }

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

void FakeBackend::on(const QString &method, const QString &path, const Reply &reply)
{
    // The same reply is returned for every matching request until on() or resetRoutes replaces it;
    // queued once-replies still come first.
    on(method, path, Handler([reply](const RecordedRequest &) { return reply; }));
}

void FakeBackend::on(const QString &method, const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->routeFor(method, path).handler = std::move(handler);
}

void FakeBackend::once(const QString &method, const QString &path, const Reply &reply)
{
    std::lock_guard lock(d->mutex);
    // Queued replies are used one per request, oldest first, before the route's handler.
    d->routeFor(method, path).onceReplies.push_back(reply);
}

QList<RecordedRequest> FakeBackend::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

QList<RecordedRequest> FakeBackend::requests(const QString &method, const QString &path) const
{
    std::lock_guard lock(d->mutex);
    QList<RecordedRequest> out;
    for (const auto &r : d->recorded) {
        // Here the argument is the pattern, so a path ending in '*' counts every request under
        // that prefix.
        if (r.method == method && pathMatches(path, r.path))
            out.append(r);
    }
    return out;
}

int FakeBackend::count(const QString &method, const QString &path) const { return int(requests(method, path).size()); }

bool FakeBackend::waitForCount(const QString &method, const QString &path, int n, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(method, path) < n) {
        if (deadline.hasExpired())
            return false;
        // Events are processed while waiting, so a Qt client on this thread can send its requests;
        // the result is false once timeoutMs passes with fewer than n requests.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void FakeBackend::clearRequests()
{
    std::lock_guard lock(d->mutex);
    // Routes stay; only the recorded requests are emptied.
    d->recorded.clear();
}

void FakeBackend::resetRoutes()
{
    std::lock_guard lock(d->mutex);
    // This also drops the queued once-replies; recorded requests stay.
    d->routes.clear();
}

} // namespace fake
