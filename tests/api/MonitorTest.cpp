#include "ApiTestSupport.h"
#include "QtPrinters.h"
#include "RunTask.h"

#include "api/Monitor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char *const minimal = R"({"rule":{"id":"r1","name":"Vendas","source":{"provider":"stripe"},"trigger":{"mode":"every_event"},)"
                            R"("delivery":{"soundKey":"cash","urgency":"high"},"active":true,"updatedAt":"2026-12-01"},"health":"healthy"})";

const char *const full = R"({
  "rule": {
    "id": "r2", "name": "Preço", "active": false, "updatedAt": "2026-12-02T10:00:00Z",
    "source": {"provider": "http", "label": "Loja", "targetUrl": "https://loja.example/p", "targetId": "p1",
               "http": {"url": "https://loja.example/p", "valuePath": "$.price", "reader": "kept_page", "wakeOnChange": true,
                        "posts": "all", "publications": ["a", "b"], "intervalSeconds": 300},
               "mcp": {"intervalSeconds": 60},
               "semantic": {"condition": "preço abaixo de 100", "operation": "page_content",
                            "localMatch": {"anyOf": [{"allOf": [{"field": "text", "op": "contains", "value": "promo", "negate": false}]}], "unit": "line"}},
               "device": {"runner": "mac", "installationId": "mac-1", "definition": {"b": [1, 2.5, null], "a": {"x": true}}}},
    "trigger": {"mode": "threshold", "metric": "price", "value": 99.5, "increment": 1, "direction": "down", "threshold": 100,
                "period": "day", "everySeconds": 3600, "atTime": "09:00", "daysOfWeek": [1, 5]},
    "delivery": {"soundKey": "wood_tick", "urgency": "low", "showAmount": true, "level": "warn", "style": "siren",
                 "colors": ["#FF0000"], "durationMs": 4000, "volume": 0.5, "playOn": "all", "audioAssetIds": ["s1"],
                 "detail": "full", "headphones": "any", "phoneStream": "alarm", "alarm": true, "vibration": "long", "visual": false}
  },
  "health": "degraded", "healthMessage": "slow", "currentValue": 120.5, "nextTargetValue": 100,
  "lastAlertAt": "2026-12-15T18:30:00Z", "lastObservationAt": "2026-12-15T18:31:00.123Z",
  "lastEvaluatedAt": "2026-12-15T15:31:00-03:00", "lastValueChangedAt": "2026-12-14T00:00:00+00:00"
})";

Monitor decodeOne(const std::string &text)
{
    return json::decode<Monitor>(Json::parse(text));
}

TEST(Monitor, MinimalWatcherRoundTripsWithoutOptionalKeys)
{
    const Json input = Json::parse(minimal);
    const Monitor monitor = json::decode<Monitor>(input);
    EXPECT_EQ(monitor.id(), QStringLiteral("r1"));
    EXPECT_FALSE(monitor.healthMessage || monitor.lastAlertAt || monitor.rule.source.http || monitor.rule.delivery.level);
    EXPECT_EQ(monitor.rule.updatedAt, QStringLiteral("2026-12-01")); // a stamp, not a date
    EXPECT_EQ(toJson(monitor), input);
}

TEST(Monitor, FullWatcherRoundTrips)
{
    const Monitor monitor = decodeOne(full);
    EXPECT_EQ(monitor.rule.source.device->definition, Json::parse(R"({"b": [1, 2.5, null], "a": {"x": true}})"));
    EXPECT_EQ(monitor.rule.source.semantic->localMatch->unit, QStringLiteral("line"));
    EXPECT_EQ(monitor.rule.delivery.style, Style::siren);
    EXPECT_EQ(monitor.lastEvaluatedAt, QDateTime::fromString(QStringLiteral("2026-12-15T18:31:00Z"), Qt::ISODate));
    EXPECT_EQ(json::decode<Monitor>(toJson(monitor)), monitor);
}

TEST(Monitor, StrictDecodingFailsTheWholeList)
{
    struct Case { const char *name; const char *from; const char *to; };
    const Case cases[] = {
        {"null health", R"("health":"healthy")", R"("health":null)"},
        {"missing rule id", R"("id":"r1",)", ""},
        {"unknown sound key", R"("soundKey":"cash")", R"("soundKey":"gong")"},
        {"unknown urgency", R"("urgency":"high")", R"("urgency":"HIGH")"},
        {"http without interval", R"("provider":"stripe")", R"("provider":"http","http":{"url":"u"})"},
        {"date-only date", R"("health":"healthy")", R"("health":"healthy","lastAlertAt":"2026-12-15")"},
        {"zone-less date", R"("health":"healthy")", R"("health":"healthy","lastAlertAt":"2026-12-15T10:00:00")"},
        {"numeric date", R"("health":"healthy")", R"("health":"healthy","lastAlertAt":1765792800)"},
        {"fractional integer", R"("urgency":"high")", R"("urgency":"high","durationMs":1.5)"},
        {"device without definition", R"("provider":"stripe")", R"("provider":"device","device":{"runner":"mac"})"},
    };
    for (const auto &c : cases) {
        std::string broken = minimal;
        const auto at = broken.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        broken.replace(at, std::strlen(c.from), c.to);
        const std::string list = std::string("[") + minimal + "," + broken + "]";
        EXPECT_THROW(json::decode<QList<Monitor>>(Json::parse(list)), DecodeError) << c.name;
    }
}

TEST(Monitor, LenientWhereAllowed)
{
    std::string text = minimal;
    text.replace(text.find(R"("health":"healthy")"), 18, R"("health":"healthy","healthMessage":null,"unknown":{"deep":[1]})");
    text.replace(text.find(R"("provider":"stripe")"), 19, R"("provider":"device","device":{"runner":"mac","definition":null})");
    const Monitor monitor = decodeOne(text);
    EXPECT_FALSE(monitor.healthMessage);
    EXPECT_TRUE(monitor.rule.source.device->definition.is_null());
}

// Where the alerts play, the headphone condition and the text detail may carry texts this program does
// not know: the watcher still decodes, and they go back to the server as they came.
TEST(Monitor, DeliveryChoicesKeepUnknownTexts)
{
    const Json known = Json::parse(R"({"soundKey":"cash","urgency":"high","playOn":"phone","detail":"full","headphones":"without"})");
    const auto delivery = json::decode<Monitor::Rule::Delivery>(known);
    EXPECT_EQ(delivery.playOn, PlayOn::phone);
    EXPECT_EQ(delivery.detail, AlertDetail::full);
    EXPECT_EQ(delivery.headphones, HeadphoneCondition::without);
    EXPECT_EQ(toJson(delivery), known);

    const Json unknown = Json::parse(R"({"soundKey":"cash","urgency":"high","playOn":"all","detail":"Full","headphones":""})");
    const auto kept = json::decode<Monitor::Rule::Delivery>(unknown);
    ASSERT_TRUE(kept.playOn && kept.detail && kept.headphones);
    EXPECT_FALSE(kept.playOn->known() || kept.detail->known() || kept.headphones->known());
    EXPECT_NE(kept.detail, AlertDetail::full);
    EXPECT_EQ(kept.detail->raw(), QStringLiteral("Full"));
    EXPECT_EQ(toJson(kept), unknown);

    // Still text: anything else fails as before.
    EXPECT_THROW(json::decode<Monitor::Rule::Delivery>(Json::parse(R"({"soundKey":"cash","urgency":"high","playOn":1})")),
                 DecodeError);
}

TEST(Monitor, Equality)
{
    const Monitor a = decodeOne(full);
    EXPECT_EQ(a, decodeOne(full));
    Monitor b = a;
    b.lastObservationAt = b.lastObservationAt->addMSecs(1);
    EXPECT_NE(a, b);
    // Device definitions are values: member order does not matter, content does.
    Monitor c = a;
    c.rule.source.device->definition = Json::parse(R"({"a": {"x": true}, "b": [1.0, 2.5, null]})");
    EXPECT_EQ(a, c);
    c.rule.source.device->definition = Json::parse(R"({"a": {"x": true}, "b": [2.5, 1, null]})");
    EXPECT_NE(a, c);
}

TEST(Monitor, Cadence)
{
    using K = MonitoringCadence::Kind;
    struct Case { const char *source; const char *trigger; MonitoringCadence cadence; };
    const Case cases[] = {
        {R"({"provider":"http","http":{"url":"u","intervalSeconds":300}})", R"({"mode":"schedule"})", MonitoringCadence::schedule(std::nullopt, std::nullopt, {})},
        {R"({"provider":"x"})", R"({"mode":"schedule","everySeconds":60,"atTime":"08:00","daysOfWeek":[1,2]})", MonitoringCadence::schedule(60, QStringLiteral("08:00"), {1, 2})},
        {R"({"provider":"http","http":{"url":"u","wakeOnChange":true,"intervalSeconds":300}})", R"({"mode":"x"})", MonitoringCadence::notified(300)},
        {R"({"provider":"http","http":{"url":"u","wakeOnChange":false,"intervalSeconds":300}})", R"({"mode":"x"})", MonitoringCadence::polling(300)},
        {R"({"provider":"http"})", R"({"mode":"x"})", MonitoringCadence::polling(std::nullopt)},
        {R"({"provider":"mcp","mcp":{"intervalSeconds":60}})", R"({"mode":"x"})", MonitoringCadence::polling(60)},
        {R"({"provider":"mcp"})", R"({"mode":"x"})", MonitoringCadence::polling(std::nullopt)},
        {R"({"provider":"youtube"})", R"({"mode":"x"})", MonitoringCadence::polling(std::nullopt)},
        {R"({"provider":"stripe"})", R"({"mode":"x"})", MonitoringCadence::of(K::events)},
        {R"({"provider":"site"})", R"({"mode":"x"})", MonitoringCadence::of(K::events)},
        {R"({"provider":"inbound"})", R"({"mode":"x"})", MonitoringCadence::of(K::events)},
        {R"({"provider":"device","device":{"runner":"mac","definition":{}}})", R"({"mode":"x"})", MonitoringCadence::of(K::events)},
        {R"({"provider":"HTTP"})", R"({"mode":"x"})", MonitoringCadence::of(K::unknown)},
    };
    for (const auto &c : cases) {
        Monitor monitor = decodeOne(minimal);
        monitor.rule.source = json::decode<Monitor::Rule::Source>(Json::parse(c.source));
        monitor.rule.trigger = json::decode<Monitor::Rule::Trigger>(Json::parse(c.trigger));
        EXPECT_EQ(monitor.cadence(), c.cadence) << c.source << " " << c.trigger;
    }
}

TEST(Monitor, ListOverTheWire)
{
    MemoryDefaultsScope defaults;
    StubServer server;
    ASSERT_TRUE(server.isListening());
    auto client = clientOf(server);
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array()));
    EXPECT_TRUE(runTask(client->monitors()).isEmpty());

    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::text(200, QByteArray("[") + full + "," + minimal + "]"));
    const QList<Monitor> monitors = runTask(client->monitors());
    ASSERT_EQ(monitors.size(), 2);
    EXPECT_EQ(monitors[0].id(), QStringLiteral("r2"));
    EXPECT_EQ(monitors[1].id(), QStringLiteral("r1"));

    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::text(200, QByteArray("[") + minimal + ",{}]"));
    EXPECT_THROW(runTask(client->monitors()), DecodeError);
}

} // namespace
