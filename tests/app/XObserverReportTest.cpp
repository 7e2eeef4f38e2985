// The reports of X reply counts on the model: what reaches the server, what the observer is answered,
// and when the watcher list is reloaded, against the development server.

#include "IntakeFixture.h"

#include "app/SessionController.h"
#include "companions/XObserversService.h"

namespace intake {
namespace {

const XObserverRule rule{QStringLiteral("rule-x"), QStringLiteral("1790000000000000000"),
                         QStringLiteral("2026-12-01T10:00:00Z"), 120};

// Observers that keep the report the model hands them with each list.
struct KeptReport final : XObserversService
{
    XObserversService::Report report;
    int reconciled = 0;
    void reconcile(const QList<Monitor> &, Report given) override
    {
        report = std::move(given);
        ++reconciled;
    }
    void stop() override {}
};

// A session whose token cannot be had (signed out, or the refresh failed).
struct NoTokenSession final : SessionSource
{
    QCoro::Task<Restore> restore() override { co_return Restore::signedOut; }
    QCoro::Task<QString> accessToken() override
    {
        throw ApiError::notSignedIn();
        co_return QString();
    }
    std::optional<QString> email() const override { return std::nullopt; }
};

class XObserverReportTest : public IntakeTest
{
protected:
    void build(std::function<void(AppModel::Dependencies &)> more = {})
    {
        make(true, [this, more](AppModel::Dependencies &deps) {
            auto observers = std::make_unique<KeptReport>();
            kept = observers.get();
            deps.xObservers = std::move(observers);
            if (more)
                more(deps);
        });
        listWatchers(Json::array({watcher("rule-x", Json{{"provider", "x"}})}));
    }

    int loads(const char *method, const char *path) const { return int(server.requestsTo(method, path).size()); }
    int preferenceLoads() const
    {
        int count = 0;
        for (const StubRequest &request : server.requests()) {
            if (request.method == "GET" && request.path.endsWith("/preferences"))
                ++count;
        }
        return count;
    }

    KeptReport *kept = nullptr;
};

TEST_F(XObserverReportTest, TheOutcomeGoesToTheRulesObserverReportAndTheListIsReloadedBeforeTheAnswer)
{
    build();
    // Every reload hands the observers the list and the report.
    runTask(model->session().refreshMonitors(false, false));
    ASSERT_EQ(kept->reconciled, 1);
    ASSERT_TRUE(kept->report);
    server.route("POST", QStringLiteral("/v1/rules/*/observer-report"), StubReply::text(204));
    struct Case
    {
        XObserverResult result;
        Json body;
    };
    const Case cases[] = {
        {XObserverResult::reading(rule, 0), Json{{"status", "ok"}, {"revision", "2026-12-01T10:00:00Z"}, {"value", 0}}},
        {XObserverResult::reading(rule, 1234), Json{{"status", "ok"}, {"revision", "2026-12-01T10:00:00Z"}, {"value", 1234}}},
        {XObserverResult::failed(rule, XObserverFailure::webContentTerminated),
         Json{{"status", "error"}, {"revision", "2026-12-01T10:00:00Z"}, {"reason", "web_content_terminated"}}},
        {XObserverResult::failed(rule, XObserverFailure::timedOut),
         Json{{"status", "error"}, {"revision", "2026-12-01T10:00:00Z"}, {"reason", "timed_out"}}},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        EXPECT_TRUE(runTask(kept->report(c.result)));
        const QList<StubRequest> sent = server.requestsTo("POST", "/v1/rules/rule-x/observer-report");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().json(), c.body);
        EXPECT_EQ(sent.first().header("authorization"), QByteArray("Bearer tok"));
        // Reloaded before the answer, without the plan, keys and preferences.
        EXPECT_EQ(monitorLoads(), 1);
        EXPECT_EQ(preferenceLoads(), 0);
    }
    EXPECT_TRUE(log.lines().filter(QStringLiteral("X observer")).isEmpty());
}

TEST_F(XObserverReportTest, AChangedRuleAnswersFalseAndReloadsWithTheAncillaryStateOtherFailuresOnlyLog)
{
    build();
    const XObserversService::Report report = model->deviceSync().xObserverReport();
    server.route("POST", QStringLiteral("/v1/rules/*/observer-report"),
                 StubReply::json(Json{{"message", "The rule changed."}}, 409));
    server.clearRequests();
    log.clear();
    EXPECT_FALSE(runTask(report(XObserverResult::reading(rule, 7))));
    EXPECT_EQ(monitorLoads(), 1);
    EXPECT_EQ(preferenceLoads(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("X observer")).isEmpty());

    for (int status : {500, 404, 401}) {
        server.route("POST", QStringLiteral("/v1/rules/*/observer-report"), StubReply::json(Json{{"message", "no"}}, status));
        server.clearRequests();
        log.clear();
        EXPECT_FALSE(runTask(report(XObserverResult::failed(rule, XObserverFailure::loadFailed)))) << status;
        EXPECT_EQ(monitorLoads(), 0) << status;
        EXPECT_EQ(log.count(QStringLiteral("X observer report failed: <private>")), 1) << status;
    }
}

TEST_F(XObserverReportTest, WithoutATokenNothingIsSentAndTheFailureIsLogged)
{
    build([](AppModel::Dependencies &deps) {
        deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<NoTokenSession>(); };
    });
    log.clear();
    EXPECT_FALSE(runTask(model->deviceSync().xObserverReport()(XObserverResult::reading(rule, 3))));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(log.count(QStringLiteral("X observer report failed: <private>")), 1);
}

TEST_F(XObserverReportTest, AfterTheModelIsGoneTheReportAnswersFalseWithoutSending)
{
    build();
    const XObserversService::Report report = model->deviceSync().xObserverReport();
    model.reset();
    EXPECT_FALSE(runTask(report(XObserverResult::reading(rule, 3))));
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace intake
