#pragma once

#include <QSet>
#include <QString>

// The applications call detection knows, by the names shown to the user
// (and kept in the mute list), and how Linux names them.
namespace CallAppNames {

// Applications made for calls. Matched whole and with letter case.
const QSet<QString> &nativeCallApps();
// Web browsers, offered for only while in front.
const QSet<QString> &browsers();

// The shown name that a Linux name of an application stands for: a window's
// WM_CLASS class or instance, or a recording stream's "application.name" or
// executable. Linux names vary in letter case between versions and between
// class and instance, so they are compared without it. Empty when unknown.
QString displayName(const QString &linuxName);

} // namespace CallAppNames
