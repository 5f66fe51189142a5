/*
 * Answers permission checks from flags set by the test and appends a token for each check to a
 * call log, all under one mutex. screenCaptureProbe can be held on a wait condition until
 * openGate.
 */
#include "FakePermissionProbe.h"

void FakePermissionProbe::setMicrophone(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_mic = granted;
}

void FakePermissionProbe::setAccessibility(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_ax = granted;
}

void FakePermissionProbe::setInputMonitoring(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_im = granted;
}

void FakePermissionProbe::setScreenCapture(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_screen = granted;
}

void FakePermissionProbe::closeGate()
{
    QMutexLocker lock(&m_mutex);
    m_gateClosed = true;
}

void FakePermissionProbe::openGate()
{
    QMutexLocker lock(&m_mutex);
    m_gateClosed = false;
    m_gateOpened.wakeAll();
}

QString FakePermissionProbe::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.join(QLatin1Char(';'));
}

int FakePermissionProbe::count(const QString &call) const
{
    QMutexLocker lock(&m_mutex);
    return int(m_calls.count(call));
}

void FakePermissionProbe::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

// The flag is passed by reference, so it is read under the lock rather than when the caller
// evaluated the argument.
bool FakePermissionProbe::record(const QString &call, const bool &answer)
{
    QMutexLocker lock(&m_mutex);
    m_calls << call;
    return answer;
}

bool FakePermissionProbe::microphoneGranted() { return record(QStringLiteral("mic"), m_mic); }

bool FakePermissionProbe::accessibilityGranted() { return record(QStringLiteral("ax"), m_ax); }

bool FakePermissionProbe::inputMonitoringGranted() { return record(QStringLiteral("im"), m_im); }

bool FakePermissionProbe::screenCapturePreflight() { return record(QStringLiteral("sc-pre"), m_screen); }

bool FakePermissionProbe::screenCaptureProbe()
{
    QMutexLocker lock(&m_mutex);
    // The token is logged before waiting, so a test can see sc-probe in calls() while the probe is
    // blocked. The wait releases the mutex, so setters and calls() still work meanwhile.
    m_calls << QStringLiteral("sc-probe");
    while (m_gateClosed)
        m_gateOpened.wait(&m_mutex);
    return m_screen;
}
