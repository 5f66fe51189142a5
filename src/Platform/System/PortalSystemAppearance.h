#pragma once

#include "Platform/System/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <optional>

class QPalette;

// The freedesktop portal's org.freedesktop.appearance color-scheme (1 dark,
// 2 light) and its change signal; with no portal or no preference (0), the
// lightness of the application palette's window colour. Main thread only.
class PortalSystemAppearance : public SystemAppearance
{
    Q_OBJECT

public:
    explicit PortalSystemAppearance(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool isDark() const override { return m_dark; }
    QString source() const override;
    // The portal's value; none when no portal answered.
    std::optional<uint> colorScheme() const { return m_scheme; }

    static bool paletteIsDark(const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readScheme();
    void recompute();

    QDBusConnection m_bus;
    std::optional<uint> m_scheme;
    QString m_reason;
    bool m_dark = false;
};
