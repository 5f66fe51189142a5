#pragma once

#include "Platform/System/DesktopNotifier.h"

#include <QList>

// Answers at once, from the capabilities it was given; records every call.
class FakeDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    // None: no notification service.
    std::optional<QStringList> caps = QStringList { QStringLiteral("actions"), QStringLiteral("body") };
    int capabilityQueries = 0;
    QList<Message> shown;
    bool refuse = false;

    void capabilities(std::function<void(std::optional<QStringList>)> done) override
    {
        ++capabilityQueries;
        done(caps);
    }

    void notify(const Message &message, std::function<void(std::optional<uint>)> done) override
    {
        if (refuse) {
            done(std::nullopt);
            return;
        }
        shown.append(message);
        done(uint(shown.size()));
    }

    // The user clicks the n-th shown notification (1-based id).
    void click(uint id, const QString &key = QStringLiteral("default")) { Q_EMIT actionInvoked(id, key); }
};
