/*
 * Tracks dark or light mode. The constructor subscribes to the portal's SettingChanged signal and
 * reads color-scheme once. That signal and application palette changes both lead into recompute(),
 * which decides from the scheme when it is 1 or 2 and from the palette otherwise, emitting
 * darkChanged only when the result flips. m_reason keeps why no scheme was read, for source() and
 * the startup log.
 */
#include "Platform/System/PortalSystemAppearance.h"

#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 1000;

// Portals wrap the value in one or two variants, depending on their version.
std::optional<uint> schemeFrom(QVariant value)
{
    // Unwraps every level of QDBusVariant. A value that is not an unsigned number gives nullopt.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}
} // namespace

PortalSystemAppearance::PortalSystemAppearance(const QDBusConnection &bus, QObject *parent)
    : SystemAppearance(parent)
    , m_bus(bus)
{
    if (qApp)
        qApp->installEventFilter(this);
    if (m_bus.isConnected()) {
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        // This blocks the constructor for up to kReadTimeoutMs when the portal is slow to answer.
        readScheme();
    } else {
        m_reason = QStringLiteral("no D-Bus session bus");
    }
    if (!m_scheme)
        qInfo("[Talvona] appearance: %s; following the palette", qPrintable(m_reason));
    // m_dark starts false, so this first call emits darkChanged only when the result is dark.
    recompute();
}

void PortalSystemAppearance::readScheme()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_reason = QStringLiteral("no appearance portal (%1)").arg(reply.errorName());
        return;
    }
    m_scheme = schemeFrom(reply.arguments().constFirst());
    if (!m_scheme)
        m_reason = QStringLiteral("unreadable colour scheme from the portal");
}

QString PortalSystemAppearance::source() const
{
    if (m_scheme && (*m_scheme == 1 || *m_scheme == 2))
        return QStringLiteral("portal");
    // Any other readable scheme, such as 0, defers to the palette.
    if (m_scheme)
        return QStringLiteral("palette (the portal states no preference)");
    return QStringLiteral("palette (%1)").arg(m_reason);
}

bool PortalSystemAppearance::paletteIsDark(const QPalette &palette)
{
    // QColor lightness runs from 0 to 255, so a window colour of lightness 127 or less counts as
    // dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

void PortalSystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey)
        return;
    const std::optional<uint> scheme = schemeFrom(QVariant::fromValue(value));
    // An unreadable value keeps the previous scheme rather than falling back to the palette.
    if (!scheme)
        return;
    m_scheme = scheme;
    recompute();
}

bool PortalSystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // Returning the base result lets the event carry on to its target.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        recompute();
    return SystemAppearance::eventFilter(watched, event);
}

void PortalSystemAppearance::recompute()
{
    bool dark;
    if (m_scheme && *m_scheme == 1)
        dark = true;
    else if (m_scheme && *m_scheme == 2)
        dark = false;
    else
        dark = qApp && paletteIsDark(QGuiApplication::palette());
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}
