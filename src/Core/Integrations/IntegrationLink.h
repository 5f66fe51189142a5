#pragma once

#include <QString>

#include <QCoroTask>

// The last step of an integration's browser consent, shared by the clients:
// the link token the browser brought back is handed to the backend.
namespace IntegrationLink {

// Posts {"linkToken": linkToken} to `path` as the signed-in user. Answers
// true when the backend accepted it; otherwise writes
// "<logName>_finalize_failed: <description>" and answers false. Never throws.
QCoro::Task<bool> finalize(QString path, QString logName, QString linkToken);

} // namespace IntegrationLink
