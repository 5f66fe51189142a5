#pragma once

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

// Answers whether the desktop lets the program record, paste, listen to keys
// and capture system audio. None of the checks asks the user anything.
// Every check is bounded in time and may be called from any thread.
class PermissionProbe : public QObject
{
    Q_OBJECT

public:
    virtual ~PermissionProbe();

    // What a check can say. Unknown: no answer yet (the first one after
    // start is still on its way); nothing is refused.
    enum class Answer { Granted, Denied, Unknown };

    // The sound server answers and offers at least one real (non-monitor)
    // source. False also while the answer is Unknown.
    virtual bool microphoneGranted() = 0;
    // The same check, telling "no answer yet" apart from a refusal.
    virtual Answer microphoneAnswer() { return microphoneGranted() ? Answer::Granted : Answer::Denied; }
    // Synthetic input can be sent (XTest).
    virtual bool accessibilityGranted() = 0;
    // Key events of the whole session can be read (X display with XInput2 >= 2.0).
    virtual bool inputMonitoringGranted() = 0;
    // Quick check: the default sink offers a monitor source.
    virtual bool screenCapturePreflight() = 0;
    // Real check: the default sink's monitor source opens for recording.
    virtual bool screenCaptureProbe() = 0;

    // The process-wide probe: the Linux one unless another was installed
    // before first use (see Platform/Seam.h); later, checks may be running
    // on other threads.
    static PermissionProbe &shared();
    static void install(std::unique_ptr<PermissionProbe> probe);

    // Runs `check` against shared() on a pool thread; the future finishes with its answer
    // (false when it throws).
    static QFuture<bool> runOffMainThread(std::function<bool(PermissionProbe &)> check);

Q_SIGNALS:
    // An answer may have changed (a device came or went, the sound server
    // restarted, a first check finished). May be sent from any thread.
    void changed();
};
