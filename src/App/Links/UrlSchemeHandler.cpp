#include "App/Links/UrlSchemeHandler.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>

namespace {

const QString kScheme = QStringLiteral("talvona");

// The parts of a link that the callbacks look at, taken from the text as
// written: QUrl lower-cases the scheme and the host, but both are compared
// exactly here.
struct CallbackParts
{
    QString scheme;
    std::optional<QString> host;
    std::optional<QString> query; // raw, present when the link has a "?"
};

std::optional<CallbackParts> splitLink(const QString &text)
{
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    CallbackParts parts;
    QString rest = text;
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    const qsizetype firstDelimiter = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (colon > 0 && (firstDelimiter < 0 || colon < firstDelimiter)) {
        parts.scheme = rest.left(colon);
        rest = rest.mid(colon + 1);
    }
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        parts.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        QString authority = rest.mid(2).section(QLatin1Char('/'), 0, 0);
        authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
        const qsizetype portColon = authority.lastIndexOf(QLatin1Char(':'));
        if (portColon >= 0 && !authority.endsWith(QLatin1Char(']')))
            authority.truncate(portColon);
        if (!authority.isEmpty())
            parts.host = QUrl::fromPercentEncoding(authority.toUtf8());
    }
    return parts;
}

// Query items by the callback rules: names compared exactly, a name without
// "=" has no value, the last occurrence wins (a valueless one included),
// values percent-decoded ("+" stays "+").
QHash<QString, std::optional<QString>> collectItems(const QString &query, const QStringList &names)
{
    QHash<QString, std::optional<QString>> items;
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? piece : piece.left(eq)).toUtf8());
        if (!names.contains(name))
            continue;
        if (eq < 0)
            items[name] = std::nullopt;
        else
            items[name] = QUrl::fromPercentEncoding(piece.mid(eq + 1).toUtf8());
    }
    return items;
}

QString valueOf(const QHash<QString, std::optional<QString>> &items, const QString &name)
{
    return items.value(name).value_or(QString()); // absent and empty count the same
}

} // namespace

UrlSchemeHandler::UrlSchemeHandler(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void UrlSchemeHandler::handleUrl(const QString &text)
{
    // Queued, so callbacks are handled in order of arrival and never inside
    // whatever delivered them.
    QTimer::singleShot(0, this, [this, text] { dispatch(text); });
}

QCoro::Task<void> UrlSchemeHandler::dispatch(QString text)
{
    QPointer<UrlSchemeHandler> self(this);
    const std::optional<CallbackParts> parts = splitLink(text);
    if (parts && parts->scheme == kScheme && parts->host) {
        const QString &host = *parts->host;
        if (host == QLatin1String("auth")) {
            co_await handleAuth(parts->query);
        } else if (host == QLatin1String("asana-connected")) {
            co_await handleIntegration({ QStringLiteral("talvona_asana_url_rejected"), &Services::consumeAsanaState,
                                           &Services::finalizeAsana },
                parts->query);
        } else if (host == QLatin1String("slack-connected")) {
            co_await handleIntegration({ QStringLiteral("talvona_slack_url_rejected"), &Services::consumeSlackState,
                                           &Services::finalizeSlack },
                parts->query);
        } else if (host == QLatin1String("google-drive-connected")) {
            co_await handleIntegration({ QStringLiteral("talvona_gdrive_url_rejected"),
                                           &Services::consumeGoogleDriveState, &Services::finalizeGoogleDrive },
                parts->query);
        }
    }
    if (self)
        Q_EMIT self->urlHandled();
}

QCoro::Task<void> UrlSchemeHandler::handleAuth(std::optional<QString> query)
{
    const auto rejectState = [] { qWarning("talvona_auth_url_rejected: state mismatch"); };
    if (!query) {
        rejectState();
        co_return;
    }
    const auto items
        = collectItems(*query, { QStringLiteral("token"), QStringLiteral("refresh"), QStringLiteral("state") });
    const QString state = valueOf(items, QStringLiteral("state"));
    if (state.isEmpty() || !m_services.consumeAuthState || !m_services.consumeAuthState(state)) {
        rejectState();
        co_return;
    }
    const QString token = valueOf(items, QStringLiteral("token"));
    const QString refresh = valueOf(items, QStringLiteral("refresh"));
    // A valid state without both tokens is used up and ends quietly.
    if (token.isEmpty() || refresh.isEmpty() || !m_services.saveTokens)
        co_return;
    m_services.saveTokens(token, refresh);
    if (m_services.refreshAccount) {
        const auto refreshAccount = m_services.refreshAccount; // the handler may go while it runs
        try {
            co_await refreshAccount();
        } catch (const std::exception &) {
            // The account refresh reports its own failures.
        }
    }
}

QCoro::Task<void> UrlSchemeHandler::handleIntegration(IntegrationRoute route, std::optional<QString> query)
{
    const QByteArray stateMismatch = (route.logTag + QStringLiteral(": state mismatch")).toUtf8();
    if (!query) {
        qWarning("%s", stateMismatch.constData());
        co_return;
    }
    const auto items = collectItems(*query, { QStringLiteral("state"), QStringLiteral("link") });
    const QString state = valueOf(items, QStringLiteral("state"));
    const auto &consume = m_services.*route.consume;
    if (state.isEmpty() || !consume || !consume(state)) {
        qWarning("%s", stateMismatch.constData());
        co_return;
    }
    const QString link = valueOf(items, QStringLiteral("link"));
    if (link.isEmpty()) {
        qWarning("%s", (route.logTag + QStringLiteral(": missing link token")).toUtf8().constData());
        co_return;
    }

    QPointer<UrlSchemeHandler> self(this);
    const auto finalize = m_services.*route.finalize;
    if (finalize) {
        try {
            co_await finalize(link); // its answer does not matter: the page shows the status either way
        } catch (const std::exception &) {
            // The client reports its own failures.
        }
    }
    if (self && self->m_services.openSettingsPage)
        self->m_services.openSettingsPage(SettingsTab::integrations);
}
