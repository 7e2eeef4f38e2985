#include "ServerRequestTest.h"

#include "api/SurfaceIdentity.h"

#include <QTimeZone>

namespace {

class WatcherRequestsTest : public ServerRequestTest
{
protected:
    void SetUp() override
    {
        ServerRequestTest::SetUp();
        // Any change of a rule succeeds; the bodies are never read.
        for (const char *method : {"DELETE", "PATCH", "PUT", "POST"}) {
            server.route(method, QStringLiteral("/v1/rules/*"), StubReply::text(204));
            server.route(method, QStringLiteral("/v1/rules/*/*"), StubReply::text(200, "not json"));
        }
        defaults.defaults->setValue(QStringLiteral("hkw.surfaceId"), QStringLiteral("mac-0a1b2c3d-4e5f-6789-abcd-ef0123456789"));
    }
};

} // namespace

TEST_F(WatcherRequestsTest, ChangesOfARule)
{
    Monitor::Rule::Delivery delivery;
    delivery.soundKey = SoundKey::bubble;
    delivery.urgency = Urgency::high;
    delivery.level = Level::warn;

    struct Case
    {
        std::function<QCoro::Task<void>()> call;
        std::string line;
    };
    const Case cases[] = {
        {[&] { return client->deleteListener(QStringLiteral("r1")); }, "DELETE /v1/rules/r1 "},
        {[&] { return client->setListenerActive(QStringLiteral("r1"), false); }, R"(PATCH /v1/rules/r1 {"active":false})"},
        {[&] { return client->updateDelivery(QStringLiteral("r1"), delivery); },
         R"(PATCH /v1/rules/r1 {"delivery":{"soundKey":"bubble","urgency":"high","level":"warn"}})"},
        {[&] { return client->updateAlertDuration(QStringLiteral("r1"), 0); }, R"(PATCH /v1/rules/r1 {"delivery":{"durationMs":0}})"},
        {[&] { return client->updateAlertVolume(QStringLiteral("r1"), 0.5); }, R"(PATCH /v1/rules/r1 {"delivery":{"volume":0.5}})"},
        {[&] { return client->updateDeliveryChoice(QStringLiteral("r1"), QStringLiteral("playOn"), QStringLiteral("phone")); },
         R"(PATCH /v1/rules/r1 {"delivery":{"playOn":"phone"}})"},
        {[&] { return client->updateDeliveryFlag(QStringLiteral("r1"), QStringLiteral("alarm"), false); },
         R"(PATCH /v1/rules/r1 {"delivery":{"alarm":false}})"},
        {[&] { return client->setMonitorSound(QStringLiteral("r1"), SoundKey::softChime, {}); },
         R"(PUT /v1/rules/r1/sound {"soundKey":"soft_chime","audioAssetIds":[]})"},
        {[&] { return client->setMonitorSound(QStringLiteral("a/b"), SoundKey::cash, {QStringLiteral("s1"), QStringLiteral("s2")}); },
         R"(PUT /v1/rules/a%2Fb/sound {"soundKey":"cash","audioAssetIds":["s1","s2"]})"},
    };
    for (const Case &c : cases) {
        runTask(c.call());
        EXPECT_EQ(lastLine(), c.line);
    }
    EXPECT_FALSE(server.requests().first().hasHeader("content-type"));
}

TEST_F(WatcherRequestsTest, FailuresPassThrough)
{
    server.route("PATCH", QStringLiteral("/v1/rules/*"), StubReply::json(Json{{"message", "Regra não encontrada"}}, 404));
    EXPECT_EQ(errorOf(client->setListenerActive(QStringLiteral("gone"), true)), ApiError::http(404, QStringLiteral("Regra não encontrada")));
}

TEST_F(WatcherRequestsTest, SurfacePreferences)
{
    const QByteArray path = "/v1/surfaces/mac-0a1b2c3d-4e5f-6789-abcd-ef0123456789/preferences";
    server.route("GET", QString::fromLatin1(path), StubReply::text(200, R"([{"ruleId":"r1","muted":true},{"ruleId":"r2","muted":false,"soundKey":"sparkle"}])"));
    server.route("PUT", QString::fromLatin1(path) + QStringLiteral("/*"), StubReply::text(204));

    const auto preferences = runTask(client->surfacePreferences());
    EXPECT_EQ(lastLine(), "GET " + path.toStdString() + " ");
    ASSERT_EQ(preferences.size(), 2);
    EXPECT_EQ(preferences.at(1).soundKey, SoundKey::sparkle);

    struct Case
    {
        SurfacePreference preference;
        std::string line;
    };
    const Case cases[] = {
        {{QStringLiteral("r1"), {}, false, QStringLiteral("one"), {}}, R"(/r1 {"muted":false,"audioAssetIds":["one"]})"},
        {{QStringLiteral("r1"), SoundKey::cash, true, QStringLiteral("one"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
         R"(/r1 {"soundKey":"cash","muted":true,"audioAssetIds":["a","b"]})"},
        {{QStringLiteral("r1"), {}, false, QStringLiteral("one"), QStringList{}}, R"(/r1 {"muted":false,"audioAssetIds":["one"]})"},
        {{QStringLiteral("r/2"), {}, false, {}, {}}, R"(/r%2F2 {"muted":false,"audioAssetIds":[]})"},
    };
    for (const Case &c : cases) {
        runTask(client->setSurfacePreference(c.preference));
        EXPECT_EQ(lastLine(), "PUT " + path.toStdString() + c.line);
    }

    server.route("GET", QString::fromLatin1(path), StubReply::text(200, R"([{"ruleId":"r1","muted":true},{"ruleId":"r2"}])"));
    EXPECT_THROW(runTask(client->surfacePreferences()), DecodeError);
}

TEST_F(WatcherRequestsTest, TestEventAndReports)
{
    server.route("POST", QStringLiteral("/v1/events/test"), StubReply::text(202));
    runTask(client->sendTestEvent());
    EXPECT_EQ(lastLine(), R"(POST /v1/events/test {"message":"Desktop test"})");

    const QDateTime occurred(QDate(2026, 3, 1), QTime(11, 5, 9, 750), QTimeZone(-3 * 3600));
    const QString title = QString(119, QLatin1Char('t')) + QStringLiteral("👍🏽") + QStringLiteral("cut");
    runTask(client->reportDeviceEvent(QStringLiteral("r1"), occurred, title, QString(281, QLatin1Char('m')),
                                      QString(201, QLatin1Char('k'))));
    const Json report = server.lastRequest().json();
    EXPECT_EQ(server.lastRequest().path, "/v1/rules/r1/device-events");
    EXPECT_EQ(report["occurredAt"], "2026-03-01T14:05:09Z");
    EXPECT_EQ(json::decode<QString>(report["title"]), QString(119, QLatin1Char('t')) + QStringLiteral("👍🏽"));
    EXPECT_EQ(report["message"].get<std::string>().size(), 280u);
    EXPECT_EQ(report["dedupeKey"].get<std::string>().size(), 200u);
    EXPECT_EQ(json::dump(report).left(15), QByteArray(R"({"occurredAt":")"));

    runTask(client->submitXReplyCount(QStringLiteral("r1"), QStringLiteral("2026-03-01T14:05:09Z"), 0));
    EXPECT_EQ(lastLine(), R"(POST /v1/rules/r1/observer-report {"status":"ok","revision":"2026-03-01T14:05:09Z","value":0})");
    runTask(client->submitXObserverFailure(QStringLiteral("r1"), QStringLiteral("v2"), XObserverFailure::timedOut));
    EXPECT_EQ(lastLine(), R"(POST /v1/rules/r1/observer-report {"status":"error","revision":"v2","reason":"timed_out"})");

    server.route("POST", QStringLiteral("/v1/rules/*/observer-report"), StubReply::json(Json{{"message", "Revisão antiga"}}, 409));
    EXPECT_EQ(errorOf(client->submitXReplyCount(QStringLiteral("r1"), QStringLiteral("v1"), 3)).status(), 409);
}

TEST_F(WatcherRequestsTest, DeviceWatchers)
{
    server.route("POST", QStringLiteral("/v1/device-watchers"), StubReply::text(201, R"({"id":"d1","updatedAt":"u1","x":true})"));
    server.route("PUT", QStringLiteral("/v1/device-watchers/*"), StubReply::text(200, R"({"id":"d1","updatedAt":"u2"})"));
    const Json definition = Json::parse(R"({"host":"shop.com","color":"#16A34A","n":1})");
    const QString name = QString(79, QLatin1Char('n')) + QStringLiteral("e\u0301") + QStringLiteral("tail");

    const auto saved = runTask(client->createDeviceWatcher(name, definition, DeviceWatcherDelivery{QStringLiteral("cash"), {}, {}, 0.0},
                                                           true, {{ConversationTurn::Speaker::person, QStringLiteral(" "), {}}}));
    EXPECT_EQ(saved, (SavedDeviceWatcher{QStringLiteral("d1"), QStringLiteral("u1")}));
    EXPECT_EQ(lastLine(), "POST /v1/device-watchers {\"name\":\"" + (QString(79, QLatin1Char('n')) + QStringLiteral("e\u0301")).toStdString()
                              + R"(","device":{"runner":"mac","installationId":"mac-0a1b2c3d-4e5f-6789-abcd-ef0123456789",)"
                                R"("definition":{"host":"shop.com","color":"#16A34A","n":1}},"delivery":{"soundKey":"cash","volume":0.0},"active":true})");

    runTask(client->createDeviceWatcher(QStringLiteral("Pix"), QStringLiteral("android"), std::nullopt, definition,
                                        DeviceWatcherDelivery{}, true,
                                        {{ConversationTurn::Speaker::person, QStringLiteral("pix"), QStringLiteral("e1")}}));
    EXPECT_EQ(lastLine(), R"(POST /v1/device-watchers {"name":"Pix","device":{"runner":"android","definition":{"host":"shop.com",)"
                          R"("color":"#16A34A","n":1}},"delivery":{},"active":true,"conversation":[{"speaker":"person","text":"pix","exchangeId":"e1"}]})");

    const auto updated = runTask(client->updateDeviceWatcher(QStringLiteral("d 1"), QStringLiteral("Pix"), definition,
                                                             DeviceWatcherDelivery{}, false));
    EXPECT_EQ(updated.updatedAt, QStringLiteral("u2"));
    EXPECT_EQ(lastLine(), R"(PUT /v1/device-watchers/d%201 {"name":"Pix","definition":{"host":"shop.com","color":"#16A34A","n":1},)"
                          R"("delivery":{},"active":false})");

    server.route("PUT", QStringLiteral("/v1/device-watchers/*"), StubReply::text(200, R"({"id":"d1"})"));
    EXPECT_THROW(runTask(client->updateDeviceWatcher(QStringLiteral("d1"), QStringLiteral("Pix"), definition, {}, true)), DecodeError);
}
