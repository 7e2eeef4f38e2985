// This computer's watchers mirrored as device watchers on the development server: what each pass sends,
// the edits, removals and listings that race it, and a seeded run of random changes and faults on both
// sides after which two clean passes leave the two sides in step.

#include "LocalWatcherFixture.h"

#include "api/SurfaceIdentity.h"
#include "app/SessionController.h"

#include <random>

namespace intake {
namespace {

class DeviceWatcherSyncTest : public LocalWatcherTest
{
};

TEST_F(DeviceWatcherSyncTest, AWatcherIsCreatedChangedAndDeletedOnTheServer)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    pass();

    const QList<StubRequest> posts = server.requestsTo("POST", "/v1/device-watchers");
    ASSERT_EQ(posts.size(), 1);
    const SiteVisitsService::Record created = *record(id);
    const Json expected{{"name", created.request.title().toStdString()},
                        {"device",
                         {{"runner", "mac"},
                          {"installationId", SurfaceIdentity::current().toStdString()},
                          {"definition", toJson(created.request)}}},
                        {"delivery", {{"soundKey", "cash"}, {"colors", {created.request.color.toStdString()}}}},
                        {"active", true}};
    EXPECT_EQ(posts.first().json(), expected);
    ASSERT_TRUE(created.serverRuleId);
    EXPECT_TRUE(deviceRules().contains(*created.serverRuleId));
    EXPECT_EQ(created.serverOrigin, server.url().toString());
    EXPECT_FALSE(created.dirty);

    // A change goes out as the whole definition on the next reload.
    local().restyle(id, QStringLiteral("#dc2626"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(record(id)->dirty);
    server.clearRequests();
    model->deviceSync().saveSiteVisitChanges();
    ASSERT_TRUE(spinUntil([&] { return !record(id)->dirty; }, 10000));
    settle();
    const QList<StubRequest> puts = server.requestsTo("PUT", ("/v1/device-watchers/" + *created.serverRuleId).toUtf8());
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().json()["delivery"]["colors"], Json({"#dc2626"}));
    EXPECT_EQ(deviceRules().value(*created.serverRuleId)["source"]["device"]["definition"]["color"], "#dc2626");
    EXPECT_EQ(record(id)->serverRevision, QString::fromStdString(deviceRules().value(*created.serverRuleId)["updatedAt"]));

    server.clearRequests();
    pass();
    EXPECT_EQ(changes(), 0) << "nothing to send";

    // Removing it here deletes its rule, owed until the server confirms.
    model->deviceSync().removeSiteVisit(id);
    EXPECT_FALSE(record(id));
    ASSERT_TRUE(spinUntil([&] { return owed().isEmpty(); }, 10000));
    EXPECT_EQ(server.requestsTo("DELETE", ("/v1/rules/" + *created.serverRuleId).toUtf8()).size(), 1);
    EXPECT_TRUE(deviceRules().isEmpty());
}

TEST_F(DeviceWatcherSyncTest, AnEditMadeWhileTheServerIsToldIsSentNextTime)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    // The edit lands while the creation, then the update, is on its way.
    QStringList colours{QStringLiteral("#dc2626"), QStringLiteral("#2563eb")};
    QObject::connect(&server, &StubServer::requestReceived, model.get(), [&](const StubRequest &request) {
        if ((request.method == "POST" || request.method == "PUT") && request.path.startsWith("/v1/device-watchers") && !colours.isEmpty())
            local().restyle(id, colours.takeFirst(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    });
    pass();
    ASSERT_TRUE(record(id)->serverRuleId);
    EXPECT_TRUE(record(id)->dirty) << "linked, and still to be sent";
    const QString ruleId = *record(id)->serverRuleId;

    pass();
    EXPECT_TRUE(record(id)->dirty);
    EXPECT_EQ(deviceRules().value(ruleId)["source"]["device"]["definition"]["color"], "#dc2626");

    pass();
    EXPECT_FALSE(record(id)->dirty);
    EXPECT_EQ(deviceRules().value(ruleId)["source"]["device"]["definition"]["color"], "#2563eb");
}

TEST_F(DeviceWatcherSyncTest, TheRuleOfAWatcherRemovedDuringItsCreationIsDeletedEvenAfterAFailure)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    QObject::connect(&server, &StubServer::requestReceived, model.get(), [&](const StubRequest &request) {
        if (request.method == "POST" && request.path == "/v1/device-watchers")
            model->deviceSync().removeSiteVisit(id);
    });
    server.setFault([](const StubRequest &request) -> std::optional<StubServer::Fault> {
        if (request.method == "DELETE")
            return StubServer::Fault{StubReply::json(Json{{"message", "down"}}, 503)};
        return std::nullopt;
    });
    pass();
    ASSERT_EQ(deviceRules().size(), 1);
    const QString orphan = deviceRules().firstKey();
    EXPECT_EQ(owed(), QStringList{orphan});

    // Still failing: the listing shows the rule, so it stays owed and is not taken for a new watcher.
    pass();
    EXPECT_TRUE(local().records().isEmpty());
    EXPECT_EQ(owed(), QStringList{orphan});

    server.setFault({});
    pass();
    EXPECT_TRUE(deviceRules().isEmpty());
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_TRUE(local().records().isEmpty());
}

// A listing asked for before the rule existed does not show it, which says nothing of whether it is gone.
TEST_F(DeviceWatcherSyncTest, AListingAskedForBeforeADeletionWasOwedCannotSettleIt)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    QObject::connect(&server, &StubServer::requestReceived, model.get(), [&](const StubRequest &request) {
        if (request.method == "POST" && request.path == "/v1/device-watchers" && !frozen) {
            model->deviceSync().removeSiteVisit(id);
            frozen = dev.monitors();
            detach(model->session().refreshMonitors(false, false), "test", "a reload during the creation");
        }
    });
    server.setFault([](const StubRequest &request) -> std::optional<StubServer::Fault> {
        if (request.method == "DELETE")
            return StubServer::Fault{StubReply::json(Json{{"message", "down"}}, 503)};
        return std::nullopt;
    });
    pass();
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("GET", "/v1/monitors").size() >= 2; }));
    settle();
    ASSERT_EQ(deviceRules().size(), 1);
    const QString orphan = deviceRules().firstKey();
    EXPECT_EQ(owed(), QStringList{orphan}) << "the older listing settled the debt";

    frozen.reset();
    pass();
    EXPECT_TRUE(local().records().isEmpty()) << "the removed watcher came back";

    server.setFault({});
    pass();
    EXPECT_TRUE(deviceRules().isEmpty());
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_TRUE(local().records().isEmpty());
}

TEST_F(DeviceWatcherSyncTest, AListingAskedForBeforeALinkCannotRemoveIt)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    // While the creation is on its way, another reload asks for the list as it was before it.
    QObject::connect(&server, &StubServer::requestReceived, model.get(), [&](const StubRequest &request) {
        if (request.method == "POST" && request.path == "/v1/device-watchers" && !frozen) {
            frozen = dev.monitors();
            detach(model->session().refreshMonitors(false, false), "test", "a reload during the creation");
        }
    });
    pass();
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("GET", "/v1/monitors").size() >= 2; }));
    settle();
    ASSERT_TRUE(record(id)) << "the older listing removed the watcher";
    const QString ruleId = record(id)->serverRuleId.value_or(QString());

    frozen.reset();
    pass();
    pass();
    ASSERT_TRUE(record(id));
    EXPECT_EQ(record(id)->serverRuleId, ruleId);
    EXPECT_EQ(deviceRules().keys(), QStringList{ruleId});
    EXPECT_EQ(local().records().size(), 1);
}

TEST_F(DeviceWatcherSyncTest, AnOriginWrittenAnotherWayIsTheSameServer)
{
    const QUuid id = watch(QStringLiteral("loja.example.com"));
    pass();
    const SiteVisitsService::Record linked = *record(id);
    const QString port = QString::number(server.port());
    struct Case
    {
        QString origin;
        bool sameServer;
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/"), true},
        {QStringLiteral("HTTP://127.0.0.1:") + port, true},
        {QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("//"), true},
        {QStringLiteral("http://127.0.0.2:") + port, false},
    };
    for (const Case &c : cases) {
        local().linkServer(id, linked.serverRuleId, linked.serverRevision, c.origin);
        server.clearRequests();
        pass();
        ASSERT_TRUE(record(id));
        if (c.sameServer) {
            EXPECT_EQ(changes(), 0) << c.origin.toStdString();
            EXPECT_EQ(record(id)->serverRuleId, linked.serverRuleId) << c.origin.toStdString();
        } else {
            // Another server: the watcher is created anew on this one in the same pass.
            EXPECT_EQ(server.requestsTo("POST", "/v1/device-watchers").size(), 1);
            EXPECT_NE(record(id)->serverRuleId, linked.serverRuleId);
            EXPECT_EQ(record(id)->serverOrigin, server.url().toString());
        }
        EXPECT_EQ(local().records().size(), 1) << c.origin.toStdString();
    }
}

// ---- a seeded run of random changes on both sides, with faults ----

class Scenario
{
public:
    explicit Scenario(unsigned seed) : m_rng(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

private:
    std::mt19937 m_rng;
};

// A fault for a request: a server error before or after the work, a reply that comes too late, or a
// connection cut in the middle of the reply.
std::optional<StubServer::Fault> faultFor(Scenario &s)
{
    switch (s.pick(6)) {
    case 0:
        return StubServer::Fault{StubReply::json(Json{{"message", "down"}}, 500)};
    case 1:
        return StubServer::Fault{StubReply::json(Json{{"message", "down"}}, 503), true};
    case 2:
        return StubServer::Fault{StubReply::json(Json::object()).delayed(4000), true};
    case 3:
        return StubServer::Fault{StubReply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n{\"id\":"}, true};
    case 4:
        return StubServer::Fault{StubReply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n{"}};
    default:
        return std::nullopt;
    }
}

TEST_F(DeviceWatcherSyncTest, RandomChangesAndFaultsOnBothSidesEndInStepAfterTwoCleanPasses)
{
    const unsigned seeds[] = {1, 2};
    const QString installation = SurfaceIdentity::current();
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scenario s(seed);
        int hosts = 0;
        const auto newHost = [&] { return QStringLiteral("site%1-%2.example.com").arg(seed).arg(++hosts); };
        // Another device's change to one of this computer's rules, or a rule made elsewhere for it. It may
        // meet a rule that a deletion from here has just removed.
        const auto serverChange = [&] {
            const QMap<QString, Json> rules = deviceRules();
            const int what = s.pick(4);
            if (what == 0 || rules.isEmpty()) {
                const bool mine = s.chance(0.7);
                runTask(model->api().createDeviceWatcher(QStringLiteral("elsewhere"), QStringLiteral("mac"),
                                                         mine ? installation : QStringLiteral("another-computer"),
                                                         toJson(visit(newHost())), {}, true, {}));
                return;
            }
            const QString ruleId = rules.keys().at(s.pick(int(rules.size())));
            Json definition = rules.value(ruleId)["source"]["device"]["definition"];
            definition["color"] = what == 2 ? "#7C3AED" : "#0891B2";
            const bool active = s.chance(0.8);
            try {
                if (what == 1)
                    runTask(model->api().deleteListener(ruleId));
                else
                    runTask(model->api().updateDeviceWatcher(ruleId, QStringLiteral("edited elsewhere"), definition, {}, active));
            } catch (const ApiError &error) {
                ASSERT_EQ(error.status(), 404);
            }
        };
        const auto localChange = [&] {
            const QList<SiteVisitsService::Record> records = local().records();
            const int what = s.pick(4);
            if (what == 0 || records.isEmpty()) {
                watch(newHost());
                return;
            }
            const QUuid id = records.at(s.pick(int(records.size()))).id;
            if (what == 1)
                model->deviceSync().removeSiteVisit(id);
            else if (what == 2)
                local().setActive(id, !record(id)->active);
            else
                local().restyle(id, s.chance(0.5) ? QStringLiteral("#dc2626") : QStringLiteral("#2563eb"), std::nullopt,
                                std::nullopt, std::nullopt, s.chance(0.5) ? 0.2 : 0.9);
        };

        for (int step = 0; step < 20; ++step) {
            const int changesHere = 1 + s.pick(3);
            for (int i = 0; i < changesHere; ++i)
                s.chance(0.6) ? localChange() : serverChange();
            const double faultRate = s.chance(0.5) ? 0.4 : 0.0;
            server.setFault([&s, faultRate](const StubRequest &request) -> std::optional<StubServer::Fault> {
                if (request.method == "GET" || !s.chance(faultRate))
                    return std::nullopt;
                return faultFor(s);
            });
            runTask(model->session().refreshMonitors(false, false));
            settle();
            server.setFault({});
        }

        // Let late replies and removals end, then two clean passes.
        spin(4200);
        pass();
        pass();

        const QList<SiteVisitsService::Record> records = local().records();
        const QMap<QString, Json> rules = deviceRules();
        QMap<QString, int> watchersOf;
        for (const SiteVisitsService::Record &r : records) {
            ASSERT_TRUE(r.serverRuleId) << r.request.title().toStdString();
            EXPECT_TRUE(rules.contains(*r.serverRuleId)) << r.serverRuleId->toStdString();
            EXPECT_FALSE(r.dirty);
            ++watchersOf[*r.serverRuleId];
        }
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const Json &device = it.value()["source"]["device"];
            const bool mine = device["runner"] == "mac" && device.value("installationId", installation.toStdString()) == installation.toStdString();
            EXPECT_EQ(watchersOf.value(it.key()), mine ? 1 : 0) << it.key().toStdString();
        }
        EXPECT_TRUE(owed().isEmpty());

        server.clearRequests();
        pass();
        EXPECT_EQ(changes(), 0) << "a third pass sends nothing";
    }
}

} // namespace
} // namespace intake
