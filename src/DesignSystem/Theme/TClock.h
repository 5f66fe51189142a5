#pragma once

#include <QObject>
#include <functional>

// Delayed calls of the controls (confirmation resets). In manual mode nothing
// fires by itself: tests move the time on with advance(), so timing is exact.
class TClock
{
public:
    TClock() = delete;

    // Runs fn on the main thread after ms, unless context is gone by then.
    static void after(QObject *context, int ms, std::function<void()> fn);

    static void setManual(bool manual);
    static bool manual();
    // Manual mode: fires every call due within the next ms, in due order.
    static void advance(int ms);
    // Manual mode: milliseconds advanced so far.
    static qint64 now();
};
