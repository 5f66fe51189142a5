#pragma once

#include <QString>

// Where a deferred upload of a local recording stands; the raw value is the case name.
enum class UploadState { pending, uploading, failedTerminal };

QString uploadStateRaw(UploadState state);
// Exact raw values only; anything else throws DecodingError.
UploadState uploadStateFromRaw(const QString &raw);
