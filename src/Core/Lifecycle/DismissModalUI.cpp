#include "Core/Lifecycle/DismissModalUI.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
std::function<void()> &dismisser()
{
    static std::function<void()> closeWindows;
    return closeWindows;
}
} // namespace

void setModalDismisser(std::function<void()> closeWindows) { dismisser() = std::move(closeWindows); }

void dismissModalUIThen(std::function<void()> action)
{
    if (dismisser())
        dismisser()();
    if (!action)
        return;
    // The application object as context keeps the action on the main thread.
    QTimer::singleShot(kDismissModalUIDelayMs, Qt::PreciseTimer, QCoreApplication::instance(), std::move(action));
}
