#pragma once

#include <QByteArray>
#include <QNetworkRequest>

// A request ready to send: URL, headers ("Authorization", "X-Hw",
// "User-Agent", "Content-Type" when asked for) and the transfer time-out.
// Callers that send it themselves add their body and further headers.
struct AuthedRequest
{
    QNetworkRequest request;
    QByteArray method; // "GET", "POST", ...
};
