#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>

// A successful (2xx) backend reply: its body, HTTP status and header fields.
struct RawReply
{
    QByteArray body;
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
};
