#include "ServerRequestTest.h"

#include "Language.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTimeZone>

namespace {

const QString uuid = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");

} // namespace

TEST_F(ServerRequestTest, SavedKeys)
{
    server.route("GET", QStringLiteral("/v1/secrets"),
                 StubReply::text(200, R"([{"id":"s1","name":"ACME_KEY","hint":"…f00","allowedOrigin":"https://api.acme.com",)"
                                      R"("lastUsedAt":"2026-03-01T14:05:09-03:00","createdAt":"2026-02-01T10:00:00.123Z"}])"));
    server.route("PUT", QStringLiteral("/v1/secrets"),
                 StubReply::text(200, R"({"id":"s2","name":"ACME_KEY","hint":"…f00","createdAt":"2026-02-01T10:00:00Z"})"));
    server.route("DELETE", QStringLiteral("/v1/secrets/*"), StubReply::text(204));

    const auto secrets = runTask(client->secrets());
    ASSERT_EQ(secrets.size(), 1);
    EXPECT_EQ(secrets.first().lastUsedAt, QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9), Qt::UTC));

    const auto saved = runTask(client->setSecret(QStringLiteral("ACME_KEY"), QStringLiteral("sk_live_f00"), QString()));
    EXPECT_EQ(saved.id, QStringLiteral("s2"));
    EXPECT_EQ(lastLine(), R"(PUT /v1/secrets {"name":"ACME_KEY","value":"sk_live_f00","allowedOrigin":""})");

    runTask(client->deleteSecret(QStringLiteral("s/2")));
    EXPECT_EQ(lastLine(), "DELETE /v1/secrets/s%2F2 ");
}

TEST_F(ServerRequestTest, ToolServers)
{
    server.route("GET", QStringLiteral("/v1/connections"),
                 StubReply::text(200, R"([{"id":"c1","provider":"mcp","externalId":"tools","scopes":["read"],"status":"active"}])"));
    server.route("POST", QStringLiteral("/v1/connections/mcp"), StubReply::text(201, R"({"name":"tools","tools":[{"name":"search"}]})"));
    server.route("DELETE", QStringLiteral("/v1/connections/mcp/*"), StubReply::text(204));

    EXPECT_TRUE(runTask(client->connections()).first().isActiveToolServer());

    const auto connected = runTask(client->connectServer(QStringLiteral("tools"), QStringLiteral("https://mcp.example.com"),
                                                         std::nullopt, std::nullopt));
    EXPECT_EQ(connected.tools.size(), 1);
    EXPECT_EQ(lastLine(), R"(POST /v1/connections/mcp {"name":"tools","url":"https://mcp.example.com"})");
    runTask(client->connectServer(QStringLiteral("tools"), QStringLiteral("https://mcp.example.com"), QStringLiteral("x-api-key"),
                                  QStringLiteral("tok_123")));
    EXPECT_EQ(lastLine(), R"(POST /v1/connections/mcp {"name":"tools","url":"https://mcp.example.com","header":"x-api-key","token":"tok_123"})");

    // The name is one segment: a "/" cannot reach another route with the bearer token.
    struct Case
    {
        const char *name;
        const char *path;
    };
    const Case cases[] = {
        {"my-tools-2", "/v1/connections/mcp/my-tools-2"},
        {"my tools", "/v1/connections/mcp/my%20tools"},
        {"../../secrets/s1", "/v1/connections/mcp/..%2F..%2Fsecrets%2Fs1"},
        {"a;b%c", "/v1/connections/mcp/a%3Bb%25c"},
        {"ação", "/v1/connections/mcp/a%C3%A7%C3%A3o"},
    };
    for (const Case &c : cases) {
        runTask(client->disconnectServer(QString::fromUtf8(c.name)));
        EXPECT_EQ(server.lastRequest().method, "DELETE");
        EXPECT_EQ(server.lastRequest().path, c.path);
    }

    server.route("POST", QStringLiteral("/v1/connections/mcp"), StubReply::text(201, R"({"name":"tools"})"));
    EXPECT_THROW(runTask(client->connectServer(QStringLiteral("t"), QStringLiteral("u"), {}, {})), DecodeError);
}

TEST_F(ServerRequestTest, OutsideAccounts)
{
    server.route("GET", QStringLiteral("/v1/integrations/youtube"),
                 StubReply::text(200, R"({"available":true,"accounts":[{"id":"a1","label":"Canal"}]})"));
    server.route("DELETE", QStringLiteral("/v1/integrations/youtube/connections/*"), StubReply::text(204));
    server.route("POST", QStringLiteral("/v1/integrations/*/connect"),
                 StubReply::text(200, R"({"id":"0a1b2c3d-4e5f-6789-abcd-ef0123456789","authorizationUrl":"https://auth.mercadolivre.com.br/authorization"})"));
    server.route("GET", QStringLiteral("/v1/integrations/*/attempts/*"), StubReply::text(200, R"({"status":"pending"})"));

    EXPECT_EQ(runTask(client->youtubeAccess()).accounts.first().label, QStringLiteral("Canal"));
    EXPECT_EQ(lastLine(), "GET /v1/integrations/youtube ");

    runTask(client->disconnectYouTube(uuid));
    EXPECT_EQ(lastLine(), "DELETE /v1/integrations/youtube/connections/" + uuid.toStdString() + " ");

    const int before = server.requestCount();
    // Not an account's identifier: nothing to remove, and no failure.
    runTask(client->disconnectYouTube(QStringLiteral("../secrets")));
    EXPECT_EQ(errorOf(client->accountAuthorizationStatus(AccountAuthorizationProvider::stripe, QStringLiteral("x"))),
              ApiError::transport(QStringLiteral("Autorização inválida.")));
    EXPECT_EQ(server.requestCount(), before);

    const auto start = runTask(client->connectAccount(AccountAuthorizationProvider::mercadolivre));
    EXPECT_EQ(lastLine(), R"(POST /v1/integrations/mercadolivre/connect {"returnTo":"app"})");
    EXPECT_TRUE(AccountAuthorization::accepts(AccountAuthorizationProvider::mercadolivre, start.authorizationUrl));

    const auto status = runTask(client->accountAuthorizationStatus(AccountAuthorizationProvider::stripe, uuid));
    EXPECT_EQ(lastLine(), "GET /v1/integrations/stripe/attempts/" + uuid.toStdString() + " ");
    EXPECT_EQ(status.status, QStringLiteral("pending"));
    EXPECT_FALSE(status.connectionId);

    server.route("POST", QStringLiteral("/v1/integrations/*/connect"), StubReply::text(200, R"({"id":"x"})"));
    EXPECT_THROW(runTask(client->connectAccount(AccountAuthorizationProvider::tiktok)), DecodeError);
    server.route("GET", QStringLiteral("/v1/integrations/youtube"), StubReply::text(200, R"({"available":false})"));
    EXPECT_THROW(runTask(client->youtubeAccess()), DecodeError);
}

namespace {

QStringList capturedLog;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog.append(message);
}

} // namespace

// Saved keys, tool-server tokens and page sessions travel in request bodies only: neither a failed nor a
// refused request puts them in the log.
TEST_F(ServerRequestTest, KeysTokensAndSessionsStayOutOfTheLog)
{
    capturedLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("app.harkwell.macos*=true"));

    const PageSessionCookie cookie{QStringLiteral("sid"), QStringLiteral("cookie-secret-3"), QStringLiteral("banco.com"),
                                   QStringLiteral("/"), std::nullopt, true, true, std::nullopt};
    const auto sendAll = [&](ApiClient &target) {
        const auto attempt = [](auto task) {
            try {
                runTask(std::move(task));
            } catch (const std::exception &) {
            }
        };
        attempt(target.setSecret(QStringLiteral("ACME_KEY"), QStringLiteral("key-secret-1"), QStringLiteral("https://api.acme.com")));
        attempt(target.connectServer(QStringLiteral("tools"), QStringLiteral("https://mcp.example.com"), QStringLiteral("x-key"),
                                     QStringLiteral("token-secret-2")));
        attempt(target.savePageSession(QStringLiteral("k1"), {cookie}, std::nullopt,
                                       {{QStringLiteral("https://banco.com"), {{QStringLiteral("t"), QStringLiteral("storage-secret-4")}}, {}}},
                                       {}));
    };

    server.route("PUT", QStringLiteral("/v1/secrets"), StubReply::json(Json{{"message", "Recusado"}}, 500));
    server.route("POST", QStringLiteral("/v1/connections/mcp"), StubReply::json(Json{{"message", "Recusado"}}, 500));
    server.route("PUT", QStringLiteral("/v1/rules/*/page-session"), StubReply::json(Json{{"message", "Recusado"}}, 500));
    sendAll(*client);
    EXPECT_EQ(server.requestCount(), 3);

    // A server that is gone: the requests fail without an answer, which the client logs.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    AppConfig config;
    config.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort()));
    gone.close();
    ApiClient offline(config, fixedToken(QStringLiteral("tok")));
    sendAll(offline);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(capturedLog.isEmpty());
    for (const QString &message : std::as_const(capturedLog)) {
        for (const char *secret : {"key-secret-1", "token-secret-2", "cookie-secret-3", "storage-secret-4"})
            EXPECT_FALSE(message.contains(QLatin1String(secret))) << message.toStdString();
    }
}
