// Runs the fake backend on a loopback port for local runs of the program:
//   fake_backend [port-file]
// It answers the account endpoints with a signed-in test user and the meeting
// endpoints (initiate, chunks, finalize, status, results) and the integration
// and profile endpoints and the meeting chat; it prints its
// base URL and, when given a file, writes the port there.
#include "FakeBackend.h"
#include "FakeIntegrationsBackend.h"
#include "FakeMeetingBackend.h"
#include "FakeMeetingChatBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fake::FakeBackend backend;
    backend.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
        fake::Reply::json(200,
            R"({"user":{"id":"u1","email":"user@example.com","isAdmin":false,)"
            R"("createdAt":"2026-01-01T00:00:00Z"},)"
            R"("preferences":{"transcribeLanguage":"ru","cleanupEnabled":true,"devModeEnabled":false}})"));
    backend.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
        fake::Reply::json(200, R"({"accessToken":"local-access","refreshToken":"local-refresh"})"));
    backend.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), fake::Reply::empty(204));
    fake::FakeMeetingBackend meetings(backend);
    fake::FakeIntegrationsBackend integrations(backend);
    fake::FakeMeetingChatBackend chat(backend);
    QTextStream(stdout) << backend.baseUrl() << Qt::endl;
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(backend.port()));
    }
    return app.exec();
}
