/*
 * Lets a test push reachability updates by hand and count how many receivers listen to
 * pathUpdated().
 */
#include "FakeReachabilitySource.h"

void FakeReachabilitySource::start() { m_calls << QStringLiteral("start"); }

void FakeReachabilitySource::push(bool usable) { Q_EMIT pathUpdated(usable); }

int FakeReachabilitySource::subscriberCount() const { return receivers(SIGNAL(pathUpdated(bool))); }

QString FakeReachabilitySource::calls() const { return m_calls.join(QLatin1Char(';')); }
