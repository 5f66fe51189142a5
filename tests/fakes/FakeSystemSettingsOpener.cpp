/*
 * Records each request to open a settings pane as open:<pane name> in call order, until
 * clearCalls().
 */
#include "FakeSystemSettingsOpener.h"

void FakeSystemSettingsOpener::open(SettingsPane pane) { m_calls << QStringLiteral("open:") + paneName(pane); }

QString FakeSystemSettingsOpener::calls() const { return m_calls.join(QLatin1Char(';')); }

void FakeSystemSettingsOpener::clearCalls() { m_calls.clear(); }
