/*
 * Maps upload states to their raw strings, which equal the enum case names, and back.
 */
#include "Features/Meetings/Model/UploadState.h"

#include "Core/Net/DecodingError.h"

QString uploadStateRaw(UploadState state)
{
    switch (state) {
    case UploadState::pending:
        return QStringLiteral("pending");
    case UploadState::uploading:
        return QStringLiteral("uploading");
    case UploadState::failedTerminal:
        return QStringLiteral("failedTerminal");
    }
    // Reached only for a value outside the enum cases.
    return {};
}

UploadState uploadStateFromRaw(const QString &raw)
{
    // Reverse lookup reuses uploadStateRaw; matching is exact, so "Pending" or an empty string
    // throws DecodingError.
    for (UploadState s : { UploadState::pending, UploadState::uploading, UploadState::failedTerminal }) {
        if (uploadStateRaw(s) == raw)
            return s;
    }
    throw DecodingError(QStringLiteral("Cannot initialize UploadState from invalid String value ") + raw);
}
