#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <atomic>

// Sends one chunk's request on a connection of its own and reads the reply,
// blocking, on the worker thread that calls it. The body goes to the socket
// in large blocks straight from the one buffer that holds it: the network
// manager's HTTP/1 upload passes it to its own thread 16 KiB at a time with
// a copy and a round trip each, which held a 10 MiB chunk far below what a
// fast link carries.
//
// The request is what the network manager would send for the same call:
// "POST", the given headers (authorization, device, agent, content type),
// Host, Content-Length and keep-alive; HTTPS with the system's certificate
// checks. Redirects are not followed (a chunk is never redirected).
namespace MeetingChunkPoster {

struct Request
{
    QUrl url; // http or https
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Given up when nothing moves for this long, as the network manager's
    // transfer time-out.
    int idleTimeoutMs = 30000;
};

struct Reply
{
    int status = 0;
    QByteArray body;
};

// Throws TransportError on a failed connection, a dropped or malformed reply,
// a time-out, or when `abandoned` turns true (OperationCanceledError).
Reply post(const Request &request, const std::atomic<bool> &abandoned);

} // namespace MeetingChunkPoster
