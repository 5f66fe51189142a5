// GLib headers name struct members "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "Platform/System/SecretStoreLibsecret.h"

#include <QDebug>

namespace {

const SecretSchema *schema()
{
    // Built once, on the first call. The attribute list ends with the entry whose name is nullptr,
    // and items are matched by the account attribute alone.
    static const SecretSchema s = {
        "ru.talvona.tokens",
        SECRET_SCHEMA_NONE,
        {
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &s;
}

QString takeMessage(GError *error)
{
    // Takes ownership of the error: its text is copied before it is freed, so callers must not use
    // it afterwards.
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

} // namespace

std::optional<QByteArray> SecretStoreLibsecret::read(const QString &account)
{
    GError *error = nullptr;
    const QByteArray acc = account.toUtf8();
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", acc.constData(), nullptr);
    if (error) {
        warnOnce("read", takeMessage(error));
        return std::nullopt;
    }
    // No error and no secret means the account has no item.
    if (!secret)
        return std::nullopt;
    // The bytes up to the first NUL are copied before the libsecret buffer is freed.
    QByteArray bytes(secret);
    secret_password_free(secret);
    return bytes;
}

bool SecretStoreLibsecret::write(const QString &account, const QByteArray &secret)
{
    GError *error = nullptr;
    // Only the bytes before the first NUL are stored, so a secret must not hold NUL bytes.
    const QByteArray acc = account.toUtf8();
    // The stored form is a UTF-8 text; constData() is NUL-terminated.
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Talvona", secret.constData(),
        nullptr, &error, "account", acc.constData(), nullptr);
    if (error) {
        warnOnce("write", takeMessage(error));
        return false;
    }
    return ok;
}

bool SecretStoreLibsecret::remove(const QString &account)
{
    GError *error = nullptr;
    const QByteArray acc = account.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "account", acc.constData(), nullptr);
    // True does not mean an item existed: an account with nothing stored also gives true.
    if (error) {
        warnOnce("remove", takeMessage(error));
        return false;
    }
    return true;
}

void SecretStoreLibsecret::warnOnce(const char *operation, const QString &why)
{
    // The flag lives on this store, so after the first failure, later failures of any operation
    // stay silent.
    if (m_warned)
        return;
    m_warned = true;
    qWarning().noquote() << QStringLiteral("[Talvona] Secret Service unavailable (%1): "
                                           "the sign-in is kept in memory for this session only: %2")
                                .arg(QLatin1String(operation), why);
}
