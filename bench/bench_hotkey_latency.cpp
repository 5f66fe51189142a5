// Time from the X server's time stamp of a key event to the monitor's onPress
// call. Run inside the test session (scripts/with-test-env.sh), where keys are
// injected through XTest and the synthetic keyboard stands in for a real one:
//   scripts/with-test-env.sh build/bench/bench_hotkey_latency [presses]
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Platform/Input/KeyEventSource.h"
#include "Platform/Input/X11KeyEventSource.h"
#include "Storage/Settings/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// All local time stamps come from this monotonic clock, so their differences never jump with
// wall-clock changes.
double monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Server time minus local monotonic time, from the round trip with the
// smallest spread: a property change stamped by the server.
struct Calibration
{
    // Server time minus local time; uncertainty starts huge so the first sample always replaces
    // it.
    double offsetMs = 0;
    double uncertaintyMs = 1e9;
};

// Forty times, it writes an empty property on a 1x1 window it never maps and blocks for the
// PropertyNotify, whose time field is the server's stamp. The stamp is taken to fall at the
// midpoint of the local before and after, and the tightest round trip wins.
Calibration calibrate(Display *display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, "TALVONA_BENCH_CLOCK", False);
    Calibration best;
    for (int i = 0; i < 40; ++i) {
        const double before = monotonicMs();
        XChangeProperty(display, window, atom, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        const double after = monotonicMs();
        // The stamp is whole milliseconds, cut down.
        const double server = double(event.xproperty.time) + 0.5;
        // Example: before 100.0, after 100.6, stamp 5000 gives server 5000.5, offset 4900.2 and
        // uncertainty 0.8.
        const double spread = (after - before) / 2 + 0.5;
        if (spread < best.uncertaintyMs)
            best = { server - (before + after) / 2, spread };
    }
    XDestroyWindow(display, window);
    return best;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values; empty gives 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // Index p times size, clamped, so p = 1.0 is the maximum; with 60 values, p = 0.9 picks v[54].
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Run
{
    std::vector<double> stampToPress;
    std::vector<double> injectToPress;
};

} // namespace

int main(int argc, char *argv[])
{
    // Never touch the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    // At least 50 presses; the default is 60.
    const int presses = qMax(50, argc > 1 ? atoi(argv[1]) : 60);

    // The raw pointer is taken before ownership moves into install, so the source can still be
    // started and connected to.
    auto owned = std::make_unique<X11KeyEventSource>();
    X11KeyEventSource *source = owned.get();
    KeyEventSource::install(std::move(owned));
    if (!source->start()) {
        std::fprintf(stderr, "no key events: %s\n", qPrintable(source->unavailableReason()));
        return 1;
    }
    // A second connection of its own, used to inject keys and to calibrate.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;

    // Each key event overwrites this, so at onPress it holds the stamp of the latest event seen,
    // the press.
    quint32 lastStamp = 0;
    QObject::connect(source, &KeyEventSource::keyEvent, [&](const KeyEvent &e) { lastStamp = e.serverTime; });

    const Calibration clock = calibrate(display);

    auto measure = [&](HotkeyMonitor &monitor, KeyCode key) {
        Run run;
        QEventLoop loop;
        bool pressed = false;
        bool released = false;
        double injectedAt = 0;
        // Subtracting the offset turns the server stamp into local monotonic time before the
        // difference is taken.
        monitor.onPress = [&] {
            const double now = monotonicMs();
            // The stamp as the server gives it (whole milliseconds, cut down),
            // so the figure errs on the long side by up to 1 ms.
            run.stampToPress.push_back(now - (double(lastStamp) - clock.offsetMs));
            run.injectToPress.push_back(now - injectedAt);
            pressed = true;
            loop.quit();
        };
        monitor.onRelease = [&] {
            released = true;
            loop.quit();
        };
        // Runs the loop until the flag is set or 5 s pass; false on timeout, which ends the run
        // early, so runs can be fewer than presses.
        auto waitFor = [&](bool &flag) {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(5000);
            while (!flag && guard.isActive())
                loop.exec();
            return flag;
        };
        for (int i = 0; i < presses; ++i) {
            pressed = released = false;
            injectedAt = monotonicMs();
            XTestFakeKeyEvent(display, key, True, CurrentTime);
            XFlush(display);
            if (!waitFor(pressed))
                break;
            // The key is released and the release awaited before the next press, so every press
            // starts with the key up.
            XTestFakeKeyEvent(display, key, False, CurrentTime);
            XFlush(display);
            if (!waitFor(released))
                break;
        }
        return run;
    };

    auto report = [&](const char *binding, const Run &run) {
        std::printf("binding=%s runs=%zu median_ms=%.2f p90_ms=%.2f max_ms=%.2f inject_to_press_median_ms=%.2f "
                    "clock_uncertainty_ms=%.2f cores=%d\n",
            binding, run.stampToPress.size(), median(run.stampToPress), percentile(run.stampToPress, 0.9),
            percentile(run.stampToPress, 1.0), median(run.injectToPress), clock.uncertaintyMs,
            QThread::idealThreadCount());
    };

    // A modifier-only binding: right Alt.
    UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("ralt"));
    {
        HotkeyMonitor monitor;
        monitor.start();
        report("ralt", measure(monitor, XKeysymToKeycode(display, XStringToKeysym("Alt_R"))));
    }

    // A swallowed chord: Ctrl+Shift+K, the modifiers held throughout.
    UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("custom"));
    // The custom binding's key code and mask are written before the monitor below is built.
    UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), 40);
    UserDefaults::setValue(QStringLiteral("hotkeyCustomMask"), 0x60000);
    {
        HotkeyMonitor monitor;
        monitor.start();
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        // The modifiers go down, and XSync waits until the server has them, before any k press,
        // and stay down through every press.
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XSync(display, False);
        report("ctrl+shift+k", measure(monitor, XKeysymToKeycode(display, XStringToKeysym("k"))));
        // Released in reverse order once the chord has been measured.
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
