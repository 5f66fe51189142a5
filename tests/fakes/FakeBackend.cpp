#include "FakeBackend.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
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
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->method == method && pathMatches(it->path, path))
                return &*it;
        }
        return nullptr;
    }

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
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            rec.query = QString::fromStdString(req.target.substr(q + 1));
        for (const auto &[name, value] : req.headers)
            rec.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        rec.body = QByteArray::fromStdString(req.body);
        for (const auto &[name, file] : req.files)
            rec.parts.append({ QString::fromStdString(file.name), QString::fromStdString(file.filename),
                QString::fromStdString(file.content_type), QByteArray::fromStdString(file.content) });

        Reply reply;
        bool found = false;
        {
            std::lock_guard lock(mutex);
            recorded.append(rec);
            if (Route *route = findRoute(rec.method, rec.path)) {
                if (!route->onceReplies.empty()) {
                    reply = route->onceReplies.front();
                    route->onceReplies.pop_front();
                    found = true;
                } else if (route->handler) {
                    Handler h = route->handler;
                    // Handlers may take time; run them without the lock.
                    mutex.unlock();
                    reply = h(rec);
                    mutex.lock();
                    found = true;
                }
            }
        }
        if (!found)
            reply = Reply::json(404, R"({"code":"not_found","message":"no such route in the fake backend"})");

        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));

        res.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        const std::string contentType = reply.contentType.toStdString();

        if (reply.drop) {
            const std::string body = reply.body.isEmpty() ? std::string(64, 'x') : reply.body.toStdString();
            res.set_content_provider(body.size() * 2, contentType.empty() ? "application/octet-stream" : contentType,
                [body](size_t, size_t, httplib::DataSink &sink) {
                    sink.write(body.data(), body.size() / 2);
                    return false; // closes the connection mid-body
                });
            return;
        }
        if (!reply.pieces.empty()) {
            auto pieces = std::make_shared<std::vector<Reply::Piece>>(reply.pieces);
            const bool dropAfter = reply.dropAfterPieces;
            auto index = std::make_shared<size_t>(0);
            res.set_chunked_content_provider(contentType.empty() ? "text/event-stream" : contentType,
                [pieces, index, dropAfter](size_t, httplib::DataSink &sink) {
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
        if (!reply.body.isEmpty() || !contentType.empty())
            res.set_content(reply.body.toStdString(), contentType.empty() ? "application/octet-stream" : contentType);
    }
};

FakeBackend::FakeBackend()
    : d(std::make_unique<Impl>())
{
    // Method handlers, not a pre-routing handler: only these see the request body.
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->serve(req, res); };
    d->server.Get(".*", handler);
    d->server.Options(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.set_keep_alive_max_count(1000);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeBackend::~FakeBackend()
{
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int FakeBackend::port() const { return d->port; }

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

void FakeBackend::on(const QString &method, const QString &path, const Reply &reply)
{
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void FakeBackend::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
}

void FakeBackend::resetRoutes()
{
    std::lock_guard lock(d->mutex);
    d->routes.clear();
}

} // namespace fake
