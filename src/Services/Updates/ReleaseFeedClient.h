#pragma once

#include "Services/Updates/ReleaseFeed.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// Loads the public release list (no account needed). The HTTP status is not
// looked at: whatever body comes goes to the decoder, so an error page fails
// as a malformed list.
namespace ReleaseFeedClient {

struct Result
{
    std::optional<std::vector<ReleaseFeedItem>> releases;
    QString error; // Russian, when `releases` is none
};

using Done = std::function<void(Result)>;

// Answers once, on the calling (interface) thread, never before returning.
void load(QNetworkAccessManager *network, const QUrl &base, Done done);

} // namespace ReleaseFeedClient
