/*
 * Formats an event as readable text for test failures; only an error shows its code.
 */
#include "Features/Meetings/Chat/MeetingChatEvent.h"

QString MeetingChatEvent::toString() const
{
    switch (kind) {
    case Kind::chunk:
        return QStringLiteral("chunk(%1)").arg(text);
    case Kind::done:
        return QStringLiteral("done(%1)").arg(text);
    case Kind::error:
        return QStringLiteral("error(%1, %2)").arg(code, text);
    }
    return {};
}
