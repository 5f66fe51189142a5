#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The signed-in user's pair of backend tokens, kept across launches in the
// Secret Service (never in a plain file), and the one-time random states of
// the browser flows (sign-in, Asana, Google Drive, Slack). Main thread only.
class AuthStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)

public:
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
        bool operator==(const Tokens &) const = default;
    };

    static AuthStore &shared();

    std::optional<Tokens> tokens() const;
    bool isLoggedIn() const;

    // Makes the pair the signed-in one. It stays in force for this run even
    // when it cannot be stored.
    void save(const QString &accessToken, const QString &refreshToken);
    // Signs out locally: forgets the pair and every stored copy of it.
    void clear();

    QString issuePendingAuthState();
    bool consumePendingAuthState(const QString &state);
    QString issueAsanaPendingState();
    bool consumeAsanaPendingState(const QString &state);
    QString issueGoogleDrivePendingState();
    bool consumeGoogleDrivePendingState(const QString &state);
    QString issueSlackPendingState();
    bool consumeSlackPendingState(const QString &state);

    // The compact JSON form of a pair, and its strict reading (other keys ignored).
    static QByteArray encodeTokens(const Tokens &tokens);
    static std::optional<Tokens> decodeTokens(const QByteArray &json);

Q_SIGNALS:
    void tokensChanged();
    void isLoggedInChanged();

private:
    AuthStore();
    void setTokens(std::optional<Tokens> tokens);
    void setLoggedIn(bool loggedIn);
    // True when the Secret Service confirmed it holds the pair.
    bool storePair(const Tokens &tokens);
    static QString legacyFilePath();
    static QString issueState(const QString &key);
    static bool consumeState(const QString &key, const QString &state);

    std::optional<Tokens> m_tokens;
    bool m_isLoggedIn = false;
};
