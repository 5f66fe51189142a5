#include "Platform/Input/KeyEventSource.h"

#include "Platform/Input/X11KeyEventSource.h"

#include <QCoreApplication>

namespace {
KeyEventSource *&instance()
{
    static KeyEventSource *source = nullptr;
    return source;
}

// The source lives as long as the application object; it is dropped with it
// so that its socket notifier never outlives the event loop.
void dropShared()
{
    delete instance();
    instance() = nullptr;
}

void adopt(KeyEventSource *source)
{
    instance() = source;
    if (QCoreApplication::instance())
        qAddPostRoutine(dropShared);
}
} // namespace

KeyEventSource &KeyEventSource::shared()
{
    if (!instance())
        adopt(new X11KeyEventSource());
    return *instance();
}

void KeyEventSource::install(KeyEventSource *source)
{
    Q_ASSERT(!instance());
    delete instance();
    adopt(source);
}
