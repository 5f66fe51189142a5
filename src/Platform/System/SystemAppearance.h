#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Whether the desktop shows dark or light windows. Hosts of design-system
// controls pass isDark() to them as their dark flag and follow darkChanged.
class SystemAppearance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    // The process-wide instance: the desktop portal's colour scheme, else the
    // application palette, unless another was installed before first use
    // (see Platform/Seam.h).
    static SystemAppearance &shared();
    static void install(std::unique_ptr<SystemAppearance> appearance);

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
