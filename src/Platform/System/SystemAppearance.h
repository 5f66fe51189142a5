#pragma once

#include <QObject>
#include <QString>

// Whether the desktop shows dark or light windows. Hosts of design-system
// controls pass isDark() to them as their dark flag and follow darkChanged.
class SystemAppearance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    // Created on first use: the desktop portal's colour scheme, else the
    // application palette.
    static SystemAppearance &shared();
    // Puts an implementation (a fake in tests) in place; takes ownership.
    // Only before the first shared() call; false afterwards.
    static bool install(SystemAppearance *appearance);

    virtual bool isDark() const = 0;
    // Where the answer comes from, and why a preferred source is not used.
    virtual QString source() const = 0;

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    explicit SystemAppearance(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
