/*
 * Derives the device hash: the machine id with the fixed salt appended is hashed as UTF-8 with
 * SHA-256 and written as 64 hex characters.
 */
#include "Core/Session/HardwareID.h"

#include "Platform/System/MachineId.h"

#include <QCryptographicHash>

namespace HardwareID {

namespace {
    // Never change: every change gives every installation a new device hash.
    constexpr char kSalt[] = "talvona.hw.salt.v1.2025";
    static_assert(sizeof(kSalt) - 1 == 23, "the salt is 23 ASCII characters");
} // namespace

namespace detail {

    QString sha256Hex(const QString &text)
    {
        const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
        return QString::fromLatin1(digest.toHex());
    }

    QString hashForMachineId(const QString &machineId)
    {
        // An empty id gives an empty hash rather than the hash of the salt alone.
        if (machineId.isEmpty())
            return {};
        return sha256Hex(machineId + QLatin1String(kSalt));
    }

} // namespace detail

const QString &hwHash()
{
    // Read and hashed once, on the first call.
    static const QString value = detail::hashForMachineId(MachineId::read());
    return value;
}

} // namespace HardwareID
