#pragma once

#include "Platform/System/PermissionProbe.h"

#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

// Test double: answers from settable flags and records each check as one token
// ("mic", "ax", "im", "sc-pre", "sc-probe"). Thread-safe. The real screen-capture
// probe can be held at a gate so a test can look at the state while it runs.
class FakePermissionProbe final : public PermissionProbe
{
public:
    void setMicrophone(bool granted);
    void setAccessibility(bool granted);
    void setInputMonitoring(bool granted);
    void setScreenCapture(bool granted);

    // While closed, screenCaptureProbe() waits until openGate().
    void closeGate();
    void openGate();

    // The checks made so far, joined with ';'.
    QString calls() const;
    int count(const QString &call) const;
    void clearCalls();

    bool microphoneGranted() override;
    bool accessibilityGranted() override;
    bool inputMonitoringGranted() override;
    bool screenCapturePreflight() override;
    bool screenCaptureProbe() override;

private:
    bool record(const QString &call, const bool &answer);

    mutable QMutex m_mutex;
    QWaitCondition m_gateOpened;
    bool m_gateClosed = false;
    bool m_mic = false;
    bool m_ax = false;
    bool m_im = false;
    bool m_screen = false;
    QStringList m_calls;
};
