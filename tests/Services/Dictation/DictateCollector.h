#pragma once

#include "Core/Net/BackendError.h"
#include "Core/Net/TransportError.h"
#include "Services/Dictation/DictateClientError.h"
#include "Services/Dictation/DictateEvent.h"

#include <QStringList>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <functional>
#include <memory>

// What a consumer of a dictation stream saw: its events in order, and how the
// stream ended ("end" for a normal end, else the kind and text of the error).
struct DictateOutcome
{
    QStringList events;
    QString end; // "end", "client: <message>", "transport", "backend: <code>", "other"
    bool timedOut = false; // the transport error was a time-out
    bool finished = false;
};

// Iterates `stream` to its end. `onEvent` runs for each event as it arrives;
// returning false from it stops iterating and drops the stream.
inline QCoro::Task<void> collectDictate(QCoro::AsyncGenerator<DictateEvent> stream, std::shared_ptr<DictateOutcome> out,
    std::function<bool(const DictateEvent &)> onEvent = {})
{
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out->events << (*it).toString();
            if (onEvent && !onEvent(*it)) {
                out->end = QStringLiteral("dropped");
                out->finished = true;
                co_return;
            }
            co_await ++it;
        }
        out->end = QStringLiteral("end");
    } catch (const DictateClientError &e) {
        out->end = QStringLiteral("client: ") + e.message;
    } catch (const TransportError &e) {
        out->end = QStringLiteral("transport");
        out->timedOut = e.isTimeout();
    } catch (const BackendError &e) {
        out->end = QStringLiteral("backend: ") + e.code;
    } catch (...) {
        out->end = QStringLiteral("other");
    }
    out->finished = true;
}
