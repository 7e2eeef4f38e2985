// The delivery decision for server alerts, their stages and receipts, local alerts, the alert history
// and the account message, on the app model connected to the development server.

#include "IntakeFixture.h"

#include "alerts/OverlayController.h"
#include "alerts/SoundLibrary.h"
#include "app/Diagnostics.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"

#include "Language.h"
#include "SoundCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace intake;

namespace {

const QString speakersRoute = QStringLiteral("speakers");

} // namespace

// Every ending of the decision: what is logged, whether the stage "received" reaches the server, whether
// the band gets the alert, and whether the watchers are reloaded afterwards.
TEST_F(IntakeTest, EachEndingOfTheDecision)
{
    listWatchers(Json::array({
        watcher("r-video", Json{{"provider", "http"}, {"targetUrl", "https://www.YouTube.com/@canal"}}),
        watcher("r-paused", Json{{"provider", "stripe"}}, Json::object(), false),
        watcher("r-phone", Json{{"provider", "stripe"}}, Json{{"playOn", "phone"}}),
        watcher("r-with", Json{{"provider", "stripe"}}, Json{{"headphones", "with"}}),
        watcher("r-without", Json{{"provider", "stripe"}}, Json{{"headphones", "without"}}),
        watcher("r-own", Json{{"provider", "stripe"}}),
    }));
    make();
    siteVisits->mirrored = {QStringLiteral("r-own")};
    startListening();

    struct Case
    {
        const char *name;
        std::optional<QString> ruleId;
        bool headphones;
        const char *line;
        bool received;
        bool shown;
        bool refresh;
    };
    const QString delivered = QStringLiteral("alert in: cash");
    const Case cases[] = {
        {"delivered", QStringLiteral("r-video"), false, "alert in: cash", true, true, true},
        {"no rule", std::nullopt, false, "alert in: cash", true, true, true},
        {"rule not listed yet", QStringLiteral("r-unknown"), false, "alert in: cash", true, true, true},
        {"own observation", QStringLiteral("r-own"), false, "skipped own device observation", false, false, false},
        {"paused", QStringLiteral("r-paused"), false, "skipped alert of a paused watcher", true, false, false},
        {"phone only", QStringLiteral("r-phone"), false, "skipped alert of a phone-only watcher", true, false, true},
        {"with headphones, on speakers", QStringLiteral("r-with"), false,
         "skipped alert of a watcher that alerts only with headphones on or off", true, false, true},
        {"without headphones, on headphones", QStringLiteral("r-without"), true,
         "skipped alert of a watcher that alerts only with headphones on or off", true, false, true},
        {"with headphones, on headphones", QStringLiteral("r-with"), true, "alert in: cash", true, true, true},
        {"without headphones, on speakers", QStringLiteral("r-without"), false, "alert in: cash", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        route->setDefaultSink(c.headphones ? std::optional(headphonesSink()) : std::nullopt);
        model->overlay().clear();
        log.clear();
        const int loadsBefore = monitorLoads();
        const QString id = newAlertId();

        model->intake().receive(alertOf(alertFrame(id, c.ruleId)));

        EXPECT_EQ(model->session().lastEventId(), id);
        EXPECT_EQ(log.count(QString::fromUtf8(c.line)), 1) << log.lines().join(QLatin1Char('|')).toStdString();
        const auto &current = model->overlay().presentations().current;
        EXPECT_EQ(current && current->id == id, c.shown);
        if (c.received) {
            ASSERT_TRUE(spinUntil([&] { return receipts(id).contains(QStringLiteral("received")); }));
        }
        if (c.refresh) {
            ASSERT_TRUE(spinUntil([&] { return monitorLoads() == loadsBefore + 1; }));
        }
        spin(50);
        EXPECT_EQ(receipts(id).contains(QStringLiteral("received")), c.received);
        EXPECT_EQ(monitorLoads(), loadsBefore + (c.refresh ? 1 : 0));
    }
}

TEST_F(IntakeTest, AnAlertSeenBeforeIsDroppedWithoutAReceipt)
{
    make();
    startListening();
    const QString id = newAlertId();
    model->intake().receive(alertOf(alertFrame(id, std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return receipts(id).contains(QStringLiteral("received")); }));
    model->overlay().clear();
    model->intake().receive(alertOf(alertFrame(newAlertId(), std::nullopt)));
    spin(100); // the reloads that follow the deliveries
    log.clear();
    const int loadsBefore = monitorLoads();

    model->intake().receive(alertOf(alertFrame(id, std::nullopt)));
    EXPECT_EQ(model->session().lastEventId(), id);
    EXPECT_EQ(log.count(QStringLiteral("dropped duplicate alert")), 1);
    spin(100);
    EXPECT_EQ(receipts(id).count(QStringLiteral("received")), 1);
    EXPECT_EQ(monitorLoads(), loadsBefore);
}

// What the watcher's delivery settings make of the alert on the band.
TEST_F(IntakeTest, TheWatchersDeliverySettingsShapeTheAlert)
{
    listWatchers(Json::array({
        watcher("r-full", Json{{"provider", "stripe"}}, Json{{"detail", "full"}, {"alarm", true}, {"visual", false}, {"volume", 0.4}}),
        watcher("r-capital", Json{{"provider", "stripe"}}, Json{{"detail", "Full"}}),
    }));
    make();
    startListening();

    model->intake().receive(alertOf(alertFrame(newAlertId(), QStringLiteral("r-full"))));
    Alert shown = *model->overlay().presentations().current;
    EXPECT_TRUE(shown.fullText);
    EXPECT_TRUE(shown.alarm);
    EXPECT_FALSE(shown.showsOnScreen);
    EXPECT_EQ(shown.volume, 0.4);
    EXPECT_EQ(shown.receivedUptime, manualClock.uptime());
    model->overlay().clear();

    model->intake().receive(alertOf(alertFrame(newAlertId(), QStringLiteral("r-capital"))));
    shown = *model->overlay().presentations().current;
    EXPECT_FALSE(shown.fullText);
    EXPECT_FALSE(shown.alarm);
    EXPECT_TRUE(shown.showsOnScreen);
    EXPECT_EQ(shown.volume, std::nullopt);
    model->overlay().clear();

    // No rule: the defaults, whatever the alert carried.
    Alert bare = alertOf(alertFrame(newAlertId(), std::nullopt));
    bare.fullText = true;
    bare.alarm = true;
    bare.showsOnScreen = false;
    bare.glyph = QStringLiteral("?");
    bare.volume = 0.1;
    model->intake().receive(bare);
    shown = *model->overlay().presentations().current;
    EXPECT_FALSE(shown.fullText);
    EXPECT_FALSE(shown.alarm);
    EXPECT_TRUE(shown.showsOnScreen);
    EXPECT_EQ(shown.glyph, std::nullopt);
    EXPECT_EQ(shown.volume, std::nullopt);
}

// The watcher's library sounds, and this computer's own sound choice over them.
TEST_F(IntakeTest, SoundsOfTheWatcherAndOfThisComputer)
{
    Catalogue catalogue({QStringLiteral("lib_a"), QStringLiteral("lib_b"), QStringLiteral("lib_mine")});
    listWatchers(Json::array({
        watcher("r-lib", Json{{"provider", "stripe"}}, Json{{"audioAssetIds", {"lib_a", "missing"}}}),
        watcher("r-pref", Json{{"provider", "stripe"}}, Json{{"audioAssetIds", {"lib_a"}}}),
        watcher("r-key", Json{{"provider", "stripe"}}, Json{{"audioAssetIds", {"lib_a"}}}),
    }));
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::array({
                     Json{{"ruleId", "r-pref"}, {"muted", false}, {"audioAssetIds", {"lib_mine"}}},
                     Json{{"ruleId", "r-key"}, {"muted", true}, {"soundKey", "bubble"}},
                     Json{{"ruleId", "r-unlisted"}, {"muted", false}, {"audioAssetId", "lib_b"}},
                 })));
    make();
    startListening();
    ASSERT_TRUE(spinUntil([&] { return model->watcherList().surfacePreferences().size() == 3; }));

    struct Case
    {
        const char *name;
        const char *ruleId;
        std::optional<QString> serverAsset;
        std::optional<QString> asset;
        SoundKey key;
        bool muted;
    };
    const Case cases[] = {
        {"the watcher's sound", "r-lib", std::nullopt, QStringLiteral("lib_a"), SoundKey::cash, false},
        {"the server's sound stays", "r-lib", QStringLiteral("lib_b"), QStringLiteral("lib_b"), SoundKey::cash, false},
        {"this computer's sound wins", "r-pref", QStringLiteral("lib_b"), QStringLiteral("lib_mine"), SoundKey::cash, false},
        {"this computer's key clears the asset", "r-key", std::nullopt, std::nullopt, SoundKey::bubble, true},
        {"a preference of a watcher not listed yet", "r-unlisted", std::nullopt, QStringLiteral("lib_b"), SoundKey::cash, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->overlay().clear();
        Alert alert = alertOf(alertFrame(newAlertId(), QString::fromLatin1(c.ruleId)));
        alert.audioAssetId = c.serverAsset;
        model->intake().receive(alert);
        ASSERT_TRUE(model->overlay().presentations().current);
        const Alert &shown = *model->overlay().presentations().current;
        EXPECT_EQ(shown.audioAssetId, c.asset);
        EXPECT_EQ(shown.soundKey, c.key);
        EXPECT_EQ(shown.soundMuted, c.muted);
    }
}

// The same amount told by a kept page and by a watcher mirrored from another computer, at the same shop.
TEST_F(IntakeTest, MoneyToldTwiceWithinThreeMinutesIsToldOnce)
{
    listWatchers(Json::array({
        watcher("r-kept", Json{{"provider", "http"}, {"http", {{"url", "https://loja.exemplo.com.br/pedidos"}, {"intervalSeconds", 60}, {"reader", "kept_page"}}}}),
        watcher("r-device", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"host", "www.exemplo.com.br"}}}}}}),
    }));
    make();
    startListening();

    const QString first = newAlertId();
    model->intake().receive(alertOf(alertFrame(first, QStringLiteral("r-kept"), QStringLiteral("Nova venda"), QStringLiteral("R$ 1.234,56"))));
    EXPECT_EQ(model->overlay().presentations().current->id, first);
    model->overlay().clear();

    spin(100); // the reload that follows the delivery
    log.clear();
    manualClock.advance(1);
    const QString echo = newAlertId();
    const int loadsBefore = monitorLoads();
    model->intake().receive(alertOf(alertFrame(echo, QStringLiteral("r-device"), QStringLiteral("Pedido pago"), QStringLiteral("R$ 1.234,56"))));
    EXPECT_EQ(log.count(QStringLiteral("skipped the same money told twice")), 1);
    EXPECT_FALSE(model->overlay().presentations().current);
    ASSERT_TRUE(spinUntil([&] { return receipts(echo).contains(QStringLiteral("received")); }));
    spin(50);
    EXPECT_EQ(monitorLoads(), loadsBefore);

    // Past the window the same amount is news again.
    manualClock.advance(180);
    const QString later = newAlertId();
    model->intake().receive(alertOf(alertFrame(later, QStringLiteral("r-device"), QStringLiteral("Pedido pago"), QStringLiteral("R$ 1.234,56"))));
    EXPECT_EQ(model->overlay().presentations().current->id, later);
}

TEST_F(IntakeTest, APreviewPlayingStopsBeforeTheAlertIsQueued)
{
    make();
    startListening();
    const auto played = model->watcherList().soundAudition().play(SoundKey::cash, std::nullopt, 0.0);
    if (!played)
        GTEST_SKIP() << "no built-in sound to audition here";
    ASSERT_TRUE(model->watcherList().soundAudition().isPlaying());
    model->intake().receive(alertOf(alertFrame(newAlertId(), std::nullopt)));
    EXPECT_FALSE(model->watcherList().soundAudition().isPlaying());
}

TEST(AlertGlyph, TheFirstMatchingSourceGivesTheGlyph)
{
    struct Case
    {
        const char *name;
        Json source;
        Json trigger;
        QString symbol;
        QSet<QString> names;
    };
    const QSet<QString> x{QStringLiteral("x"), QStringLiteral("twitter")};
    const Json every{{"mode", "every_event"}};
    const Case cases[] = {
        {"x reader", Json{{"provider", "http"}, {"http", {{"url", "https://a.example"}, {"intervalSeconds", 60}, {"reader", "x_embed"}}}}, every,
         QString::fromUcs4(U"\U0001D54F"), x},
        {"x address", Json{{"provider", "http"}, {"targetUrl", "https://X.com/someone"}}, every, QString::fromUcs4(U"\U0001D54F"), x},
        {"x without slashes is not x", Json{{"provider", "http"}, {"targetUrl", "https://box.com/x"}}, every, QString(), {}},
        {"twitter anywhere", Json{{"provider", "http"}, {"targetUrl", "https://mobile.twitter.com/a"}}, every,
         QString::fromUcs4(U"\U0001D54F"), x},
        {"youtube", Json{{"provider", "http"}, {"targetUrl", "https://www.youtube.com/@a"}}, every, QStringLiteral("\u25B6"),
         {QStringLiteral("youtube")}},
        {"github from the http address", Json{{"provider", "http"}, {"http", {{"url", "https://GitHub.com/a/b"}, {"intervalSeconds", 60}}}},
         every, QStringLiteral("\u2605"), {QStringLiteral("github")}},
        {"temperature", Json{{"provider", "http"}}, Json{{"mode", "threshold"}, {"metric", "room.temperature"}},
         QString::fromUcs4(U"\U0001F321"), {}},
        {"Temperature is case-sensitive", Json{{"provider", "http"}}, Json{{"mode", "threshold"}, {"metric", "Temperature"}}, QString(), {}},
        {"price from the value path",
         Json{{"provider", "http"}, {"http", {{"url", "https://a.example"}, {"intervalSeconds", 60}, {"valuePath", "data.valor"}}}}, every,
         QStringLiteral("$"), {}},
        {"stripe", Json{{"provider", "stripe"}}, every, QStringLiteral("$"), {QStringLiteral("stripe")}},
        {"nothing", Json{{"provider", "mcp"}}, every, QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Monitor monitor = json::decode<Monitor>(watcher("r", c.source, Json::object(), true, c.trigger));
        const AlertIntake::AlertGlyph glyph = AlertIntake::glyph(monitor.rule);
        EXPECT_EQ(glyph.symbol, c.symbol);
        EXPECT_EQ(glyph.names, c.names);
    }
}

TEST_F(IntakeTest, TheGlyphIsLeftOutWhenTheCapsuleAlreadyNamesTheSource)
{
    listWatchers(Json::array({watcher("r-video", Json{{"provider", "http"}, {"targetUrl", "https://www.youtube.com/@canal"}})}));
    make();
    startListening();
    struct Case
    {
        const char *title;
        std::optional<QString> glyph;
    };
    const Case cases[] = {
        {"YouTube · Canal", std::nullopt},
        {"«Yoūtube» · Canal", std::nullopt},
        {"Canal novo", QStringLiteral("\u25B6")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        model->overlay().clear();
        Alert alert = alertOf(alertFrame(newAlertId(), QStringLiteral("r-video"), QString::fromUtf8(c.title), QStringLiteral("Vídeo")));
        alert.fullText = true;
        model->intake().receive(alert);
        EXPECT_EQ(model->overlay().presentations().current->glyph, c.glyph);
    }
}

TEST(MoneyPlace, KeptPagesAndMirroredWatchersNameTheirPlace)
{
    struct Case
    {
        const char *name;
        Json source;
        std::optional<QString> place;
    };
    const Case cases[] = {
        {"kept page", Json{{"provider", "http"}, {"http", {{"url", "https://loja.exemplo.com.br/x"}, {"intervalSeconds", 60}, {"reader", "kept_page"}}}},
         MoneyEcho::place(QStringLiteral("loja.exemplo.com.br"))},
        {"kept page with an unreadable address",
         Json{{"provider", "http"}, {"http", {{"url", "http://exa mple.com:99999"}, {"intervalSeconds", 60}, {"reader", "kept_page"}}}}, std::nullopt},
        {"another reader", Json{{"provider", "http"}, {"http", {{"url", "https://loja.exemplo.com.br/x"}, {"intervalSeconds", 60}}}}, std::nullopt},
        {"device host", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"host", "exemplo.com.br"}, {"app", "Loja"}}}}}},
         MoneyEcho::place(QStringLiteral("exemplo.com.br"))},
        {"device host that names no place",
         Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"host", ""}, {"app", "Loja"}}}}}}, std::nullopt},
        {"device app, folded", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"app", "Pão de Açúcar!"}}}}}},
         QStringLiteral("paodeacucar")},
        {"device app of punctuation only", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"app", "--"}}}}}},
         std::nullopt},
        {"device definition not an object", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", "host"}}}}, std::nullopt},
        {"nothing", Json{{"provider", "stripe"}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Monitor monitor = json::decode<Monitor>(watcher("r", c.source));
        EXPECT_EQ(AlertIntake::moneyPlace(monitor.rule), c.place);
    }
}

// A server that sends an alert identifier holding a line break: the frame is skipped, so the identifier
// never becomes the last one seen nor a header of the next stream request.
TEST_F(IntakeTest, AHostileAlertIdentifierNeverReachesTheNextStreamRequest)
{
    make();
    listWatchers(Json::array());
    startListening();
    const QString good = newAlertId();
    server.pushEvent(json::dump(alertFrame(good, std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == good; }));
    server.pushEvent(json::dump(alertFrame(QStringLiteral("x\r\nx-injected: yes"), std::nullopt)));
    spin(50);
    const qsizetype sleeps = manualClock.requestedSleeps().size();
    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] { return manualClock.requestedSleeps().size() > sleeps; }));
    manualClock.advance(2);
    ASSERT_TRUE(server.waitForStreams(1));

    const StubRequest reopened = server.requestsTo("GET", "/v1/stream").last();
    EXPECT_EQ(reopened.header("last-event-id"), good.toUtf8());
    EXPECT_FALSE(reopened.hasHeader("x-injected"));
    EXPECT_EQ(model->session().lastEventId(), good);
}

// Thousands of "rules" notices in a row cost a reload or two, not one each: the alert behind them is
// delivered at once.
TEST_F(IntakeTest, AFloodOfRulesNoticesDoesNotHoldBackTheAlertBehindIt)
{
    make();
    listWatchers(Json::array());
    startListening();
    spin(100);
    const int before = monitorLoads();
    QByteArray flood;
    for (int i = 0; i < 5000; ++i)
        flood += "event: rules\ndata: {}\n\n";
    server.pushRaw(flood);
    const QString id = newAlertId();
    server.pushEvent(json::dump(alertFrame(id, std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == id; }, 10000));
    // The notices' reloads, and the one after the delivery.
    EXPECT_LE(monitorLoads() - before, 3);
}

// A server replaying a long backlog in one write: the program reads it as it takes the alerts, over the
// one connection, up to the newest.
TEST_F(IntakeTest, ALongReplayArrivesOverOneConnection)
{
    make();
    listWatchers(Json::array());
    startListening();
    spin(100);
    QByteArray replay;
    QString last;
    for (int i = 0; i < 10000; ++i) {
        last = newAlertId();
        replay += "data: " + json::dump(alertFrame(last, std::nullopt)) + "\n\n";
    }
    server.pushRaw(replay);
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == last; }, 60000));
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").size(), 1);
}

// Each delivered alert asks for the watchers to be reloaded after it. In a burst one reload runs and one
// more follows it, started after the last alert: not one each.
TEST_F(IntakeTest, ABurstOfAlertsReloadsTheWatchersOnceAndOnceMoreAfterIt)
{
    make();
    listWatchers(Json::array({watcher("rule-1")}));
    startListening();
    spin(100);
    const int before = monitorLoads();
    const auto loads = [&](const char *path) { return int(server.requestsTo("GET", path).size()); };
    const int secretsBefore = loads("/v1/secrets");
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array({watcher("rule-1")})).held());

    QByteArray burst;
    QString last;
    for (int i = 0; i < 2000; ++i) {
        last = newAlertId();
        burst += "data: " + json::dump(alertFrame(last, QStringLiteral("rule-1"))) + "\n\n";
    }
    server.pushRaw(burst);
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == last; }, 30000));
    spin(200);
    EXPECT_EQ(monitorLoads() - before, 1);

    // The reload under way was asked before most of the burst: one more follows it, spaced from it, and
    // no other.
    server.releaseHeld();
    spin(300);
    EXPECT_EQ(monitorLoads() - before, 1);
    manualClock.advance(SessionController::backgroundRefreshSpacing);
    ASSERT_TRUE(spinUntil([&] { return monitorLoads() - before == 2; }));
    server.releaseHeld();
    spin(300);
    server.releaseHeld();
    spin(300);
    EXPECT_EQ(monitorLoads() - before, 2);
    EXPECT_LE(loads("/v1/secrets") - secretsBefore, 2);
    EXPECT_EQ(model->session().monitors().size(), 1);
}
