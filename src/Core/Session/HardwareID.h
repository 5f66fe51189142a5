#pragma once

#include <QString>

// The device hash the backend sees with every authenticated request, made
// from the machine id so that the id itself never leaves the machine.
namespace HardwareID {

// SHA-256 of (machine id + a fixed salt) in lower-case hex: 64 characters,
// or empty when no machine id is readable. Computed once per process; safe
// to read from any thread.
const QString &hwHash();

namespace detail {
    // Lower-case hex SHA-256 of the UTF-8 bytes of `text`.
    QString sha256Hex(const QString &text);
    // The hash for a given machine id; empty for an empty id.
    QString hashForMachineId(const QString &machineId);
} // namespace detail

} // namespace HardwareID
