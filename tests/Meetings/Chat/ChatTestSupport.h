#pragma once

#include "Core/Net/BackendError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthStore.h"
#include "FakeSecretStore.h"
#include "Features/Meetings/Chat/MeetingChatClient.h"
#include "Features/Meetings/Chat/MeetingChatError.h"
#include "Platform/System/MachineId.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace chattest {

// Before the first session use: an in-memory secret store, a machine-id
// fixture and the session pointed at `baseUrl`, signed in.
inline void setUp(const QString &baseUrl)
{
    SecretStore::install(std::make_unique<FakeSecretStore>());
    const QString idPath = testsupport::isolatedRoot() + QStringLiteral("/machine-id");
    QFile id(idPath);
    if (id.open(QIODevice::WriteOnly))
        id.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    id.close();
    MachineId::setSourcePathsForTesting({ idPath });
    qputenv("TalvonBackendURL", baseUrl.toUtf8());
    AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
}

// What a reader of a chat stream saw: the events in order and how it ended:
// "end", "chat: <message>", "backend: <code>", "transport" or "other".
struct Outcome
{
    QStringList events;
    QString end;
    bool timedOut = false;
    bool finished = false;
};

// Reads `stream` to its end; `onEvent` sees each event as it arrives.
inline QCoro::Task<void> collect(
    MeetingChatStream stream, std::shared_ptr<Outcome> out, std::function<void(const MeetingChatEvent &)> onEvent = {})
{
    try {
        QCoro::AsyncGenerator<MeetingChatEvent> &events = stream.events();
        auto it = co_await events.begin();
        while (it != events.end()) {
            out->events << (*it).toString();
            if (onEvent)
                onEvent(*it);
            co_await ++it;
        }
        out->end = QStringLiteral("end");
    } catch (const MeetingChatError &e) {
        out->end = QStringLiteral("chat: ") + e.message;
    } catch (const BackendError &e) {
        out->end = QStringLiteral("backend: ") + e.code;
    } catch (const TransportError &e) {
        out->end = QStringLiteral("transport");
        out->timedOut = e.isTimeout();
    } catch (...) {
        out->end = QStringLiteral("other");
    }
    out->finished = true;
}

} // namespace chattest
