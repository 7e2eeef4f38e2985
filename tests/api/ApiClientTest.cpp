#include "ApiTestSupport.h"
#include "ServerRequestTest.h"
#include "Coro.h"
#include "QtPrinters.h"
#include "RunTask.h"
#include "Language.h"

#include "api/ServerErrorMessage.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The server-request fixture; tests make their own clients where the default one does not fit.
class ApiClientTest : public ServerRequestTest
{
};

QString unreachable()
{
    return expected("Não consegui falar com o servidor. Confira a internet e tente de novo.",
                    "Could not reach the server. Check your connection and try again.");
}

struct MarkerError : std::runtime_error
{
    MarkerError() : std::runtime_error("marker") {}
};

TEST_F(ApiClientTest, SendsTheTokenAndOnlyTheHeadersItNeeds)
{
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array()));
    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::text(204));

    auto plain = clientOf(server);
    runTask(plain->monitors());
    const StubRequest get = server.lastRequest();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/v1/monitors");
    EXPECT_EQ(get.header("authorization"), "Bearer tok");
    EXPECT_FALSE(get.hasHeader("x-hkw-dev-user"));
    EXPECT_FALSE(get.hasHeader("content-type"));
    EXPECT_TRUE(get.body.isEmpty());

    auto dev = clientOf(server, QStringLiteral(" dev-1 "));
    runTask(dev->deleteAccount());
    const StubRequest del = server.lastRequest();
    EXPECT_EQ(del.method, "DELETE");
    EXPECT_EQ(del.header("x-hkw-dev-user"), "dev-1"); // the stub trims header values as HTTP does
    EXPECT_EQ(del.header("content-type"), "application/json");
    EXPECT_EQ(del.body, R"({"confirm":"DELETE"})");
}

TEST_F(ApiClientTest, JoinsPathsAfterTheBaseAddressPath)
{
    server.route("GET", QStringLiteral("/api/v1/me"), StubReply::json(Json{{"id", "u1"}}));
    for (const char *suffix : {"/api", "/api/"}) {
        AppConfig config;
        config.apiBaseURL = QUrl(server.url().toString() + QLatin1String(suffix));
        ApiClient client(config, fixedToken(QStringLiteral("tok")));
        EXPECT_EQ(runTask(client.currentUser()).id, QStringLiteral("u1")) << suffix;
        EXPECT_EQ(server.lastRequest().path, "/api/v1/me");
    }
}

TEST_F(ApiClientTest, EncodesAnIdentifierAsOneSegment)
{
    server.route("POST", QStringLiteral("/v1/alerts/*/receipts"), StubReply::text(204));
    auto client = clientOf(server);
    struct Case { const char *id; const char *segment; };
    const Case cases[] = {
        {"a1", "a1"},
        {"a/b", "a%2Fb"},
        {"x?y#z w", "x%3Fy%23z%20w"},
        {"ação", "a%C3%A7%C3%A3o"},
    };
    for (const auto &c : cases) {
        runTask(client->reportAlertReceipt(QString::fromUtf8(c.id), QStringLiteral("received"), 1));
        EXPECT_EQ(server.lastRequest().path, QByteArray("/v1/alerts/") + c.segment + "/receipts") << c.id;
    }
    // A path step cannot be expressed as a segment at all: refused, nothing sent.
    const int sent = server.requestCount();
    for (const char *step : {".", ".."}) {
        const ApiError error = errorOf(client->reportAlertReceipt(QString::fromLatin1(step), QStringLiteral("received"), 1));
        EXPECT_EQ(error.kind(), ApiError::Kind::transport) << step;
    }
    spin(50);
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(ApiClientTest, TokenRule)
{
    server.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"id", "u1"}}));
    AppConfig config;
    config.apiBaseURL = server.url();

    ApiClient withProvider(config, fixedToken(QStringLiteral("from-provider")));
    withProvider.setAccessToken(QStringLiteral("stored"));
    runTask(withProvider.currentUser());
    EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer from-provider");

    ApiClient storedOnly(config);
    storedOnly.setAccessToken(QStringLiteral("stored"));
    runTask(storedOnly.currentUser());
    EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer stored");

    storedOnly.setAccessToken(std::nullopt);
    const int before = server.requestCount();
    EXPECT_EQ(errorOf(storedOnly.currentUser()).kind(), ApiError::Kind::notSignedIn);
    EXPECT_EQ(errorOf(storedOnly.alertStream(QStringLiteral("e1"))).kind(), ApiError::Kind::notSignedIn);
    EXPECT_EQ(ApiError::notSignedIn().errorDescription(), QStringLiteral("Sign in to continue."));
    spin(50);
    EXPECT_EQ(server.requestCount(), before);

    // Whatever the provider throws reaches the caller as it is, and nothing is sent.
    ApiClient failing(config, [] { return tokenFailing(MarkerError()); });
    EXPECT_THROW(runTask(failing.currentUser()), MarkerError);
    EXPECT_THROW(runTask(failing.alertStream(std::nullopt)), MarkerError);
    spin(50);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(ApiClientTest, FailedStatusCarriesTheServerMessage)
{
    struct Case { int status; const char *body; const char *message; };
    const Case cases[] = {
        {400, R"({"message":"Nome inválido."})", "Nome inválido."},
        {422, R"({"message":"x","details":{"issues":[{"path":["delivery","volume"],"message":"too loud"}]}})", "delivery.volume: too loud"},
        {422, R"({"details":{"issues":[{"path":[0,"name",1.5,true,null,{}],"message":"bad"}]}})", "0.name.1.5.1: bad"},
        {422, R"({"details":{"issues":[{"message":""}]},"message":"ignored"})", ""},
        {422, R"({"details":{"issues":[{"path":"a","message":"no list"}]}})", "no list"},
        {422, R"({"details":{"issues":[{"path":["a"],"message":7}]},"message":"fallback"})", "fallback"},
        {422, R"({"details":{"issues":[{"path":["a"],"message":"m"},"x"]},"message":"fallback"})", "fallback"},
        {500, "<html><body>oops</body></html>", "The server returned 500. Try again or check your connection."},
        {503, R"({"message":""})", "The server returned 503. Try again or check your connection."},
        {404, R"(["message"])", "The server returned 404. Try again or check your connection."},
    };
    auto client = clientOf(server);
    for (const auto &c : cases) {
        server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(c.status, c.body));
        const ApiError error = errorOf(client->usage());
        EXPECT_EQ(error.kind(), ApiError::Kind::http) << c.body;
        EXPECT_EQ(error.status(), c.status) << c.body;
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.message)) << c.body;
        EXPECT_EQ(ServerErrorMessage::decode(QByteArray(c.body), c.status), QString::fromUtf8(c.message));
        // Logs print what(): it names the status, never the server's text.
        EXPECT_EQ(std::string(error.what()), "http " + std::to_string(c.status));
    }
    // A server's endless message is kept to what is shown of it.
    const std::string endless = R"({"message":")" + std::string(5000, 'x') + R"("})";
    EXPECT_EQ(ServerErrorMessage::decode(QByteArray::fromStdString(endless), 400), QString(ServerErrorMessage::maxLength, QLatin1Char('x')));
    const std::string endlessIssue = R"({"details":{"issues":[{"path":["a"],"message":")" + std::string(5000, 'x') + R"("}]}})";
    EXPECT_EQ(ServerErrorMessage::decode(QByteArray::fromStdString(endlessIssue), 422).size(), ServerErrorMessage::maxLength);
}

TEST_F(ApiClientTest, EmptySuccessAndExportBytesPassUnchanged)
{
    auto client = clientOf(server);
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(204));
    EXPECT_TRUE(runTask(client->exportAccount()).isEmpty());

    const QByteArray document("{\"b\":1,  \"a\":[2]}\n\x00\xff", 20);
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200, document));
    EXPECT_EQ(runTask(client->exportAccount()), document);
}

TEST_F(ApiClientTest, NoAnswerIsANetworkError)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    AppConfig config;
    config.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    ApiClient client(config, fixedToken(QStringLiteral("tok")));
    const ApiError error = errorOf(client.currentUser());
    EXPECT_EQ(error.kind(), ApiError::Kind::network);
    EXPECT_EQ(error.errorDescription(), unreachable());
}

TEST_F(ApiClientTest, TimeOutsAreNetworkErrorsAndTheReceiptHasItsOwn)
{
    server.route("GET", QStringLiteral("/v1/me"), StubReply::text(200, "{}").held());
    server.route("POST", QStringLiteral("/v1/alerts/*/receipts"), StubReply::text(204).held());
    auto client = clientOf(server);
    ApiClient::Timeouts timeouts = client->timeouts();
    timeouts.request = 0.3;
    timeouts.receipt = 60;
    client->setTimeouts(timeouts);
    EXPECT_EQ(errorOf(client->currentUser()).kind(), ApiError::Kind::network);

    timeouts.request = 60;
    timeouts.receipt = 0.3;
    client->setTimeouts(timeouts);
    const ApiError error = errorOf(client->reportAlertReceipt(QStringLiteral("a1"), QStringLiteral("received"), 12));
    EXPECT_EQ(error.kind(), ApiError::Kind::network);
    EXPECT_EQ(error.errorDescription(), unreachable());
}

TEST_F(ApiClientTest, CancellationAbortsTheReply)
{
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array()).held());
    auto client = clientOf(server);

    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(runTask(client->monitors(before.get_token())), CancelledError);
    spin(50);
    EXPECT_EQ(server.requestCount(), 0);

    std::stop_source during;
    QObject::connect(&server, &StubServer::requestReceived, &server, [&during] { during.request_stop(); });
    EXPECT_THROW(runTask(client->monitors(during.get_token())), CancelledError);
    EXPECT_EQ(server.requestCount(), 1);
    // The aborted connection no longer takes the answer.
    spin(50);
    server.releaseHeld();
}

TEST_F(ApiClientTest, SeveralRequestsInFlight)
{
    server.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"id", "u1"}}).held());
    server.route("GET", QStringLiteral("/v1/usage"),
                 StubReply::json(Json{{"plan", "free"}, {"activeRules", 1}, {"billingAvailable", false}, {"limits", {{"activeRules", 3}}}}));
    auto client = clientOf(server);
    auto me = client->currentUser();
    ASSERT_TRUE(server.waitForRequests(1));
    // The held request does not stand in the way of the next one.
    EXPECT_EQ(runTask(client->usage()).plan, QStringLiteral("free"));
    server.releaseHeld();
    EXPECT_EQ(runTask(std::move(me)).id, QStringLiteral("u1"));
}

TEST_F(ApiClientTest, RedirectsStayOnTheSameOrigin)
{
    StubServer elsewhere;
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"id", "stolen"}}));
    server.route("GET", QStringLiteral("/v1/me"),
                 StubReply::text(302).withHeader("location", elsewhere.url().toEncoded() + "/v1/me"));
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(307).withHeader("location", "/v2/usage"));
    server.route("GET", QStringLiteral("/v2/usage"),
                 StubReply::json(Json{{"plan", "pro"}, {"activeRules", 1}, {"billingAvailable", true}, {"limits", {{"activeRules", 3}}}}));
    auto client = clientOf(server);

    const ApiError error = errorOf(client->currentUser());
    EXPECT_EQ(error.kind(), ApiError::Kind::http);
    EXPECT_EQ(error.status(), 302);
    spin(50);
    EXPECT_EQ(elsewhere.requestCount(), 0);

    EXPECT_EQ(runTask(client->usage()).plan, QStringLiteral("pro"));
    EXPECT_EQ(server.lastRequest().path, "/v2/usage");
    EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer tok");
}

TEST_F(ApiClientTest, RefusesABaseAddressThatWouldSendTheTokenInTheClear)
{
    AppConfig config;
    config.apiBaseURL = QUrl(QStringLiteral("ftp://127.0.0.1:%1").arg(server.port()));
    ApiClient client(config, fixedToken(QStringLiteral("tok")));
    const ApiError error = errorOf(client.currentUser());
    EXPECT_EQ(error.kind(), ApiError::Kind::transport);
    EXPECT_EQ(error.errorDescription(), expected("O endereço do servidor (HKW_API_BASE_URL) precisa começar com https://.",
                                                 "The server address (HKW_API_BASE_URL) must begin with https://."));
    EXPECT_EQ(errorOf(client.alertStream(std::nullopt)).kind(), ApiError::Kind::transport);
    spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
