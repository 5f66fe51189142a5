/*
 * Holds the signed-in token pair in memory and mirrors it as compact JSON into SecretStore under
 * one account name. The constructor reads that copy first and falls back to an older plain file,
 * which it moves into the store and then deletes. save and clear change the in-memory pair and
 * emit signals before touching storage, so the pair is in force even when storage fails. Random
 * one-time states for browser flows are kept in UserDefaults under fixed keys, and each is deleted
 * by the first check against it.
 */
#include "Core/Session/AuthStore.h"

#include "Platform/System/SecretStore.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <array>

namespace {
// The single SecretStore account that every read, write and remove of the pair uses.
const QString kAccount = QStringLiteral("backend-tokens");
const QString kLegacyFile = QStringLiteral("auth-tokens.json");
} // namespace

AuthStore &AuthStore::shared()
{
    // Never destroyed: it may be used while the application shuts down.
    static AuthStore *store = new AuthStore();
    return *store;
}

AuthStore::AuthStore()
{
    std::optional<Tokens> pair;
    // A stored value that does not decode leaves pair empty, so the legacy file is tried next.
    if (const auto stored = SecretStore::shared().read(kAccount))
        pair = decodeTokens(*stored);

    if (!pair) {
        // An older version kept the pair in a plain file; move it into the
        // Secret Service and delete the file only once the service holds it.
        QFile file(legacyFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            pair = decodeTokens(file.readAll());
            file.close();
            // If the store refuses the pair, the file stays so the next launch can retry the move.
            // The pair read from it is still used in this run.
            if (pair && storePair(*pair))
                QFile::remove(legacyFilePath());
        }
    }

    m_tokens = pair;
    m_isLoggedIn = pair.has_value();
}

std::optional<AuthStore::Tokens> AuthStore::tokens() const { return m_tokens; }

bool AuthStore::isLoggedIn() const { return m_isLoggedIn; }

void AuthStore::save(const QString &accessToken, const QString &refreshToken)
{
    const Tokens pair { accessToken, refreshToken };
    setTokens(pair);
    // The legacy file is deleted only once the store confirms it holds the pair.
    if (storePair(pair))
        QFile::remove(legacyFilePath());
    setLoggedIn(true);
}

void AuthStore::clear()
{
    setTokens(std::nullopt);
    setLoggedIn(false);
    // Both stored copies are removed whether or not either exists.
    SecretStore::shared().remove(kAccount);
    QFile::remove(legacyFilePath());
}

bool AuthStore::storePair(const Tokens &tokens) { return SecretStore::shared().write(kAccount, encodeTokens(tokens)); }

void AuthStore::setTokens(std::optional<Tokens> tokens)
{
    m_tokens = std::move(tokens);
    Q_EMIT tokensChanged();
}

void AuthStore::setLoggedIn(bool loggedIn)
{
    m_isLoggedIn = loggedIn;
    Q_EMIT isLoggedInChanged();
}

QString AuthStore::legacyFilePath() { return AppPaths::dataFile(kLegacyFile); }

QByteArray AuthStore::encodeTokens(const Tokens &tokens)
{
    const QJsonObject o { { QStringLiteral("accessToken"), tokens.accessToken },
        { QStringLiteral("refreshToken"), tokens.refreshToken } };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AuthStore::Tokens> AuthStore::decodeTokens(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Anything but an object with two string keys is rejected. For example, {"accessToken":"a"}
    // has no refresh token and yields nullopt.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue access = o.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = o.value(QStringLiteral("refreshToken"));
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    return Tokens { access.toString(), refresh.toString() };
}

QString AuthStore::issueState(const QString &key)
{
    // Six 32-bit words make 24 random bytes, which become 48 hex characters.
    std::array<quint32, 6> words {}; // 24 bytes
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
    const QString state = QString::fromLatin1(bytes.toHex());
    UserDefaults::setValue(key, state);
    return state;
}

bool AuthStore::consumeState(const QString &key, const QString &state)
{
    bool present = false;
    const QString stored = UserDefaults::optionalString(key, &present);
    // The key is removed before comparing, so a state can be checked only once, even after a
    // mismatch.
    UserDefaults::remove(key);
    // A missing or empty stored value never matches, so an empty incoming state cannot pass.
    if (!present || stored.isEmpty())
        return false;
    return stored == state;
}

QString AuthStore::issuePendingAuthState() { return issueState(QStringLiteral("pendingAuthState")); }
bool AuthStore::consumePendingAuthState(const QString &state)
{
    return consumeState(QStringLiteral("pendingAuthState"), state);
}
QString AuthStore::issueAsanaPendingState() { return issueState(QStringLiteral("pendingAsanaState")); }
bool AuthStore::consumeAsanaPendingState(const QString &state)
{
    return consumeState(QStringLiteral("pendingAsanaState"), state);
}
QString AuthStore::issueGoogleDrivePendingState() { return issueState(QStringLiteral("pendingGoogleDriveState")); }
bool AuthStore::consumeGoogleDrivePendingState(const QString &state)
{
    return consumeState(QStringLiteral("pendingGoogleDriveState"), state);
}
QString AuthStore::issueSlackPendingState() { return issueState(QStringLiteral("pendingSlackState")); }
bool AuthStore::consumeSlackPendingState(const QString &state)
{
    return consumeState(QStringLiteral("pendingSlackState"), state);
}
