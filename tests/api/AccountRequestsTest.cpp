#include "ApiTestSupport.h"
#include "Coro.h"
#include "QtPrinters.h"
#include "RunTask.h"

#include "api/SurfaceIdentity.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class AccountRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    template<typename T>
    T replyTo(const char *path, const char *body, QCoro::Task<T> (ApiClient::*operation)(std::stop_token))
    {
        server.route("GET", QString::fromLatin1(path), StubReply::text(200, body));
        return runTask((client.get()->*operation)(std::stop_token()));
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    std::unique_ptr<ApiClient> client = clientOf(server);
};

TEST_F(AccountRequestsTest, CurrentUser)
{
    const CurrentUser bare = replyTo("/v1/me", R"({"id":"u1"})", &ApiClient::currentUser);
    EXPECT_EQ(bare.id, QStringLiteral("u1"));
    EXPECT_FALSE(bare.email || bare.intentModels);

    const CurrentUser full = replyTo("/v1/me", R"({"id":"u1","email":"a@b.c","intentModels":{"fast":"f","smart":"s"}})", &ApiClient::currentUser);
    EXPECT_EQ(full.email, QStringLiteral("a@b.c"));
    EXPECT_EQ(full.intentModels->smart, QStringLiteral("s"));
    EXPECT_FALSE(full.intentModels->reasoningEffort || full.intentModels->navigation || full.intentModels->navigationThinking);
    EXPECT_EQ(server.lastRequest().method, "GET");

    for (const char *bad : {R"({"email":"a@b.c"})", R"({"id":"u1","intentModels":{"fast":"f"}})", R"({"id":7})", "not json"})
        EXPECT_THROW(replyTo("/v1/me", bad, &ApiClient::currentUser), DecodeError) << bad;
}

TEST_F(AccountRequestsTest, UsageAndPlans)
{
    const UsageStatus usage = replyTo("/v1/usage", R"({"plan":"free","activeRules":2,"billingAvailable":false,"billingUrl":null,"limits":{"activeRules":3}})", &ApiClient::usage);
    EXPECT_EQ(usage.plan, QStringLiteral("free"));
    EXPECT_FALSE(usage.billingUrl);
    PlanLimits onlyActiveRules;
    onlyActiveRules.activeRules = 3;
    EXPECT_EQ(usage.limits, onlyActiveRules);
    for (const char *bad : {R"({"plan":"free","activeRules":2,"limits":{"activeRules":3}})",
                            R"({"plan":"free","activeRules":2,"billingAvailable":true,"limits":{"keptPages":3}})",
                            R"({"plan":"free","activeRules":2.5,"billingAvailable":true,"limits":{"activeRules":3}})"})
        EXPECT_THROW(replyTo("/v1/usage", bad, &ApiClient::usage), DecodeError) << bad;

    const char *catalog = R"({"currency":"brl","plans":[{"plan":"free","name":"Grátis","limits":{"activeRules":3}},
        {"plan":"pro","name":"Pro","limits":{"activeRules":50,"historyDays":30},"prices":{"month":1990,"year":19900}}]})";
    const PlanCatalog plans = replyTo("/v1/plans", catalog, &ApiClient::plans);
    EXPECT_EQ(plans.currency, QStringLiteral("brl"));
    ASSERT_EQ(plans.plans.size(), 2);
    EXPECT_FALSE(plans.plans[0].prices);
    EXPECT_EQ(plans.plans[1].prices->month, 1990);
    EXPECT_EQ(plans.plans[1].id(), QStringLiteral("pro"));
    EXPECT_EQ(replyTo("/v1/plans", catalog, &ApiClient::plans), plans);
    PlanCatalog other = plans;
    other.plans[1].limits.historyDays = 90;
    EXPECT_NE(other, plans);
    EXPECT_THROW(replyTo("/v1/plans", R"({"currency":"brl","plans":[{"plan":"pro","name":"Pro","limits":{"activeRules":5},"prices":{"month":1}}]})", &ApiClient::plans),
                 DecodeError);
}

TEST_F(AccountRequestsTest, DeviceRegistrationKeepsOneSurfaceIdentity)
{
    server.route("POST", QStringLiteral("/v1/devices"), StubReply::text(201, "whatever"));
    ASSERT_FALSE(defaults.defaults->contains(QStringLiteral("hkw.surfaceId")));
    runTask(client->registerSurface(QStringLiteral("0.1.1")));
    const QString made = defaults.defaults->string(QStringLiteral("hkw.surfaceId")).value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^mac-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")).match(made).hasMatch()) << made.toStdString();
    runTask(client->registerSurface(QStringLiteral("0.1.1")));

    const auto requests = server.requestsTo("POST", "/v1/devices");
    ASSERT_EQ(requests.size(), 2);
    for (const auto &request : requests) {
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.body, json::dump(Json{{"platform", "macos"}, {"installationId", made.toStdString()},
                                                {"appVersion", "0.1.1"}, {"locale", QLocale::system().name().toStdString()}}));
    }
    EXPECT_EQ(SurfaceIdentity::current(), made);
}

TEST_F(AccountRequestsTest, AlertReceipt)
{
    defaults.defaults->setValue(QStringLiteral("hkw.surfaceId"), QStringLiteral("mac-stored"));
    server.route("POST", QStringLiteral("/v1/alerts/*/receipts"), StubReply::text(204));
    runTask(client->reportAlertReceipt(QStringLiteral("7d1c9a52-4b7e-4c1e-9a57-1f0f3c2b8e11"), QStringLiteral("received"), 12));
    const StubRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/alerts/7d1c9a52-4b7e-4c1e-9a57-1f0f3c2b8e11/receipts");
    EXPECT_EQ(request.body, R"({"installationId":"mac-stored","stage":"received","elapsedMs":12})");
}

TEST_F(AccountRequestsTest, ExportAndDeletion)
{
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200, "{\"alerts\":[]}"));
    EXPECT_EQ(runTask(client->exportAccount()), "{\"alerts\":[]}");

    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::text(204));
    runTask(client->deleteAccount());
    const StubRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path, "/v1/account");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body, R"({"confirm":"DELETE"})");
}

TEST_F(AccountRequestsTest, NothingLeavesWithoutAToken)
{
    AppConfig config;
    config.apiBaseURL = server.url();
    ApiClient signedOut(config);
    const auto expectNotSignedIn = [](auto &&task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.kind(), ApiError::Kind::notSignedIn);
        }
    };
    expectNotSignedIn(signedOut.currentUser());
    expectNotSignedIn(signedOut.registerSurface(QStringLiteral("0.1.1")));
    expectNotSignedIn(signedOut.usage());
    expectNotSignedIn(signedOut.plans());
    expectNotSignedIn(signedOut.reportAlertReceipt(QStringLiteral("a1"), QStringLiteral("muted"), 0));
    expectNotSignedIn(signedOut.exportAccount());
    expectNotSignedIn(signedOut.deleteAccount());
    spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
