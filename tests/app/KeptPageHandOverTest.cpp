// A kept page handed to the account server (a loopback stand-in that the test answers for), the
// server's verdict on virtual time, a page that moved, and the prompts to sign in again.
#include "OverlayNotices.h"
#include "WatcherFixture.h"

#include "api/HealthText.h"
#include "app/KeptPagesController.h"
#include "app/SessionController.h"
#include "platform/UserDefaults.h"
#include "support/Language.h"

namespace watchers {
namespace {

const QString shop = QStringLiteral("https://loja.example.com/vendas");
const char *const noSignInKept = "This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in.";

// A kept page as the hand-over sees it: what it gives and what it was told.
struct StandInPage final : KeptPageLink
{
    QUrl address{shop};
    QStringList words;
    QList<PageSessionCookie> cookies;
    QList<PageSessionStorage> storage;
    std::optional<QString> agent = QStringLiteral("Mozilla/5.0 Chromium");
    std::optional<LocalMatch> match;
    std::optional<QString> operation;
    std::optional<QString> ruleId;
    std::optional<std::pair<bool, QStringList>> checked;
    int signIns = 0;

    QUrl url() const override { return address; }
    QStringList terms() const override { return words; }
    QList<ConversationTurn> conversation() const override { return {}; }
    QList<PageSessionStep> steps() const override { return {PageSessionStep{QStringLiteral("loja.example.com/"), QStringLiteral("Vendas")}}; }
    std::optional<LocalMatch> pendingMatch() const override { return match; }
    std::optional<QString> pendingOperation() const override { return operation; }
    void clearPendingMatch() override
    {
        match.reset();
        operation.reset();
    }
    std::optional<QString> serverRuleId() const override { return ruleId; }
    void setServerRuleId(const QString &id) override { ruleId = id; }
    QCoro::Task<QList<PageSessionCookie>> sessionCookies() override { co_return cookies; }
    QCoro::Task<QList<PageSessionStorage>> sessionStorage() override { co_return storage; }
    QCoro::Task<std::optional<QString>> userAgent() override { co_return agent; }
    void handOverChecked(bool serverHolds, const QStringList &terms) override { checked = {serverHolds, terms}; }
    void signInAgain() override { ++signIns; }
};

Json matchOn(const QString &word)
{
    return Json::parse(QStringLiteral(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"%1"}]}],"unit":"line"})")
                           .arg(word)
                           .toStdString());
}

// A kept-page watcher as the server lists it.
Json keptWatcher(const QString &id, const QString &url, const QString &anchor, const QString &health = QStringLiteral("pending"),
                 std::optional<QString> message = std::nullopt, bool active = true, const QString &reader = QStringLiteral("kept_page"))
{
    Json semantic{{"condition", "a line"}};
    if (!anchor.isEmpty())
        semantic["localMatch"] = matchOn(anchor);
    Json monitor{{"rule",
                  {{"id", id.toStdString()},
                   {"name", "Vendas da loja"},
                   {"active", active},
                   {"updatedAt", "2026-12-16T12:00:00Z"},
                   {"source",
                    {{"provider", "http"},
                     {"http", {{"url", url.toStdString()}, {"reader", reader.toStdString()}, {"intervalSeconds", 60}}},
                     {"semantic", semantic}}},
                   {"trigger", {{"mode", "every_event"}}},
                   {"delivery", {{"soundKey", "cash"}, {"urgency", "normal"}}}}},
                 {"health", health.toStdString()}};
    if (message)
        monitor["healthMessage"] = message->toStdString();
    return monitor;
}

class KeptHandOverTest : public WatcherModelTest
{
protected:
    void SetUp() override
    {
        WatcherModelTest::SetUp();
        build();
        server.route("GET", QStringLiteral("/v1/monitors"), [this](const StubRequest &) {
            return listStatus == 200 ? StubReply::json(listed) : StubReply::text(listStatus);
        });
        server.route("POST", QStringLiteral("/v1/rules"), [](const StubRequest &) { return StubReply::json(Json{{"id", "made-1"}}, 201); });
        server.route("PUT", QStringLiteral("/v1/rules/*/page-session"), [this](const StubRequest &) { return StubReply::text(uploadStatus); });
        server.route("DELETE", QStringLiteral("/v1/rules/*"), [this](const StubRequest &) { return StubReply::text(deleteStatus); });
        server.route("PATCH", QStringLiteral("/v1/rules/*"), [](const StubRequest &) { return StubReply::json(Json::object()); });
        server.route("POST", QStringLiteral("/v1/pages/ground"), [this](const StubRequest &) {
            return groundStatus == 200 ? StubReply::json(Json{{"go", "Extrato"}}) : StubReply::text(groundStatus);
        });
        startListening();
    }

    std::optional<QString> keepOnServer(const std::shared_ptr<StandInPage> &page, const QString &word)
    {
        return runTask(kept->callbacks.keepOnServer(page, word));
    }

    QStringList paths(const QByteArray &method) const
    {
        QStringList out;
        for (const StubRequest &request : server.requests())
            if (request.method == method && request.path.startsWith("/v1/rules"))
                out.append(QString::fromUtf8(request.path));
        return out;
    }

    // A page-content watcher of this computer for a word on the shop's host.
    QUuid localWatcher(const QString &word, const QString &color = QStringLiteral("#16A34A"))
    {
        SiteVisitsService::Record record;
        record.id = QUuid::createUuid();
        record.request = SiteVisitRequest::word(word, QStringLiteral("loja.example.com"));
        record.request.color = color;
        local->list.append(record);
        return record.id;
    }

    // One look of the hand-over check: 4 s of virtual time, the watcher reload it makes, and the check
    // asleep again (unless that look ended it).
    void look()
    {
        const int before = monitorLoads();
        const int asleep = manualClock.sleepers();
        manualClock.advance(4);
        ASSERT_TRUE(spinUntil([&] { return monitorLoads() > before; }));
        spinUntil([&] { return manualClock.sleepers() >= asleep; }, 1000);
    }

    QList<Alert> takeNotices() { return ::takeNotices(*model); }

    Json listed = Json::array();
    int listStatus = 200;
    int uploadStatus = 204;
    int deleteStatus = 204;
    int groundStatus = 200;
};

TEST_F(KeptHandOverTest, APausedWatcherOfTheAddressAndWordInOtherLettersIsReusedAndResumed)
{
    listed = Json::array({keptWatcher("old-1", shop, "VENDA", "healthy", std::nullopt, false)});
    runTask(model->session().refreshMonitors(false, false));
    auto page = std::make_shared<StandInPage>();

    EXPECT_EQ(keepOnServer(page, QStringLiteral("venda")), std::nullopt);

    EXPECT_TRUE(server.requestsTo("POST", "/v1/rules").isEmpty());
    ASSERT_EQ(server.requestsTo("PUT", "/v1/rules/old-1/page-session").size(), 1);
    const auto resumed = server.requestsTo("PATCH", "/v1/rules/old-1");
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed.first().json(), (Json{{"active", true}}));
    EXPECT_EQ(page->ruleId, QStringLiteral("old-1"));
}

TEST_F(KeptHandOverTest, ANewWatcherTakesALocalWatchersLookAndAtMost300CookiesAndReplacesOlderOnesOfTheSite)
{
    listed = Json::array({keptWatcher("other-word", shop, "saldo"),
                          keptWatcher("older-address", QStringLiteral("https://www.example.com/painel"), "Venda"),
                          keptWatcher("other-site", QStringLiteral("https://example.net/vendas"), "venda"),
                          keptWatcher("not-an-address", QStringLiteral("https://exa mple.com/x"), "venda")});
    runTask(model->session().refreshMonitors(false, false));
    localWatcher(QStringLiteral("VENDA"), QStringLiteral("#7C3AED"));
    auto page = std::make_shared<StandInPage>();
    for (int i = 0; i < 450; ++i)
        page->cookies.append(PageSessionCookie{QStringLiteral("c%1").arg(i), QStringLiteral("v"), QStringLiteral(".example.com"),
                                               QStringLiteral("/"), std::nullopt, true, true, QStringLiteral("Lax")});

    EXPECT_EQ(keepOnServer(page, QStringLiteral("venda")), std::nullopt);

    const auto created = server.requestsTo("POST", "/v1/rules");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().json()["delivery"]["colors"], Json::array({"#7C3AED"}));
    EXPECT_EQ(created.first().json()["source"]["http"]["url"], shop.toStdString());
    const auto upload = server.requestsTo("PUT", "/v1/rules/made-1/page-session");
    ASSERT_EQ(upload.size(), 1);
    EXPECT_EQ(upload.first().json()["cookies"].size(), 300u);
    EXPECT_EQ(upload.first().json()["cookies"][299]["name"], "c299");
    EXPECT_EQ(upload.first().json()["userAgent"], "Mozilla/5.0 Chromium");
    EXPECT_EQ(upload.first().json()["steps"], Json::parse(R"([{"place":"loja.example.com/","label":"Vendas"}])"));
    EXPECT_EQ(paths("DELETE"), QStringList{QStringLiteral("/v1/rules/older-address")});
    EXPECT_EQ(page->ruleId, QStringLiteral("made-1"));
}

TEST_F(KeptHandOverTest, AWatcherLeftWithoutItsSessionIsOwedADeletionThatTheNextStartPays)
{
    uploadStatus = 500;
    deleteStatus = 500;
    auto page = std::make_shared<StandInPage>();

    const std::optional<QString> error = keepOnServer(page, QStringLiteral("venda"));

    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(page->ruleId, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return paths("DELETE").size() == 1; }));
    spin(100);
    EXPECT_EQ(owed(), QStringList{QStringLiteral("made-1")});

    // The program ends with the deletion unpaid. The next start pays it; a server that no longer knows
    // the watcher counts as paid, even while its listing still shows it.
    listed = Json::array({keptWatcher("made-1", shop, "venda")});
    deleteStatus = 404;
    model.reset();
    build();
    startListening();
    ASSERT_TRUE(spinUntil([&] { return paths("DELETE").size() == 2; }));
    EXPECT_EQ(paths("DELETE").last(), QStringLiteral("/v1/rules/made-1"));
    EXPECT_TRUE(spinUntil([&] { return owed().isEmpty(); }));
}

TEST_F(KeptHandOverTest, HeldAtTheThirdLookRemovesOnlyTheLocalWatcherOfThatWord)
{
    const QUuid word = localWatcher(QStringLiteral("Venda"));
    localWatcher(QStringLiteral("saldo"));
    auto page = std::make_shared<StandInPage>();
    page->ruleId = QStringLiteral("made-1");
    listed = Json::array({keptWatcher("made-1", shop, "venda")});

    kept->callbacks.handedOver(page, QStringLiteral("venda"));
    look();
    look();
    EXPECT_FALSE(page->checked.has_value());
    listed = Json::array({keptWatcher("made-1", shop, "venda", "healthy")});
    look();

    ASSERT_TRUE(spinUntil([&] { return page->checked.has_value(); }));
    EXPECT_EQ(*page->checked, std::make_pair(true, QStringList()));
    EXPECT_EQ(local->calls, QStringList{QStringLiteral("remove ") + uuidText(word)});
    EXPECT_TRUE(paths("DELETE").isEmpty());
    const QList<Alert> notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().title, QStringLiteral("loja.example.com"));
    EXPECT_EQ(notices.first().level, Level::done);
    EXPECT_EQ(notices.first().durationMs, 9000);
    EXPECT_TRUE(notices.first().id.startsWith(QStringLiteral("kept-page-")));
    EXPECT_TRUE(notices.first().body.contains(QStringLiteral("“venda”")));
}

TEST_F(KeptHandOverTest, AServerThatCannotHoldThePageGivesTheWatchingBack)
{
    struct Case
    {
        const char *name;
        Json monitors;
        int looks; // looks until the verdict
    };
    const Case cases[] = {
        {"no sign-in kept", Json::array({keptWatcher("made-1", shop, "venda", "degraded", QString::fromUtf8(noSignInKept))}), 1},
        {"gone from the list", Json::array(), 1},
        {"degraded for another reason", Json::array({keptWatcher("made-1", shop, "venda", "degraded", QStringLiteral("Timed out"))}), 38},
        {"a health nobody knows", Json::array({keptWatcher("made-1", shop, "venda", "paused")}), 38},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        local->list.clear();
        local->calls.clear();
        server.clearRequests();
        const QUuid word = localWatcher(QStringLiteral("venda"));
        auto page = std::make_shared<StandInPage>();
        page->ruleId = QStringLiteral("made-1");
        page->match = json::decode<LocalMatch>(matchOn(QStringLiteral("pix")));
        page->operation = QStringLiteral("value_change");
        listed = c.monitors;

        kept->callbacks.handedOver(page, QStringLiteral("venda"));
        for (int i = 0; i < c.looks - 1; ++i) {
            look();
            ASSERT_FALSE(page->checked.has_value()) << "look " << i + 1;
        }
        look();

        ASSERT_TRUE(spinUntil([&] { return page->checked.has_value(); }));
        EXPECT_FALSE(page->checked->first);
        QStringList terms = page->checked->second;
        terms.sort();
        EXPECT_EQ(terms, (QStringList{QStringLiteral("pix"), QStringLiteral("venda")}));
        // The mirror of an earlier case's watcher, dropped from the list between cases, may be deleted too.
        EXPECT_EQ(paths("DELETE").count(QStringLiteral("/v1/rules/made-1")), 1);
        EXPECT_EQ(local->calls, QStringList{QStringLiteral("update ") + uuidText(word)});
        EXPECT_EQ(local->list.first().request.operation, QStringLiteral("value_change"));
        EXPECT_FALSE(page->match.has_value());
        const QList<Alert> notices = takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().durationMs, 10000);
    }
}

TEST_F(KeptHandOverTest, AReloadThatFailsGivesNoVerdictAndTheNextLookDecides)
{
    auto page = std::make_shared<StandInPage>();
    page->ruleId = QStringLiteral("made-1");
    listStatus = 500;

    kept->callbacks.handedOver(page, QStringLiteral("venda"));
    look();
    spin(200);
    EXPECT_FALSE(page->checked.has_value());
    EXPECT_TRUE(paths("DELETE").isEmpty());

    listStatus = 200;
    listed = Json::array({keptWatcher("made-1", shop, "venda", "healthy")});
    look();
    ASSERT_TRUE(spinUntil([&] { return page->checked.has_value(); }));
    EXPECT_TRUE(page->checked->first);
    EXPECT_TRUE(paths("DELETE").isEmpty());
}

TEST_F(KeptHandOverTest, WithoutALocalWatcherOfTheWordOneIsMadeQuietly)
{
    localWatcher(QStringLiteral("saldo"));
    auto page = std::make_shared<StandInPage>();
    page->ruleId = QStringLiteral("made-1");

    kept->callbacks.handedOver(page, QStringLiteral("venda"));
    look();

    ASSERT_TRUE(spinUntil([&] { return page->checked.has_value(); }));
    EXPECT_EQ(local->calls, QStringList{QStringLiteral("watch loja.example.com venda 0")});
    EXPECT_EQ(page->checked->second, QStringList{QStringLiteral("venda")});
}

TEST_F(KeptHandOverTest, WatchingAWordOnThisComputer)
{
    EXPECT_EQ(kept->callbacks.watchWord(QStringLiteral("   "), QStringLiteral("loja.example.com")),
              interfaceText("Digite a palavra que aparece a cada venda.", "Type the word that appears with each sale."));
    EXPECT_TRUE(local->calls.isEmpty());

    EXPECT_EQ(kept->callbacks.watchWord(QStringLiteral(" Venda "), QStringLiteral("loja.example.com")), std::nullopt);
    EXPECT_EQ(local->calls, QStringList{QStringLiteral("watch loja.example.com Venda 1")});

    local->ready = false;
    local->error = QStringLiteral("The watchers of this computer could not be saved.");
    EXPECT_EQ(kept->callbacks.watchWord(QStringLiteral("Venda"), QStringLiteral("loja.example.com")), local->error);
}

TEST_F(KeptHandOverTest, GroundingSendsAtMost150ControlsAndAFailureGivesNothing)
{
    QStringList controls;
    for (int i = 0; i < 200; ++i)
        controls.append(QStringLiteral("Control %1").arg(i));
    const auto outcome = runTask(kept->callbacks.groundOnPage(QStringLiteral("cada venda"), QStringLiteral("loja.example.com"),
                                                              {QStringLiteral("a"), QStringLiteral("b")}, controls));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->go, QStringLiteral("Extrato"));
    EXPECT_EQ(server.requestsTo("POST", "/v1/pages/ground").first().json()["controls"].size(), 150u);

    groundStatus = 500;
    EXPECT_EQ(runTask(kept->callbacks.groundOnPage(QStringLiteral("cada venda"), QString(), {}, {})), std::nullopt);
}

TEST_F(KeptHandOverTest, AMovedPageWithWordsAsksForASignInAndOneWithoutOnlyWarns)
{
    auto watching = std::make_shared<StandInPage>();
    watching->words = {QStringLiteral("venda")};
    kept->callbacks.onMoved(watching);
    EXPECT_EQ(watching->signIns, 1);

    auto idle = std::make_shared<StandInPage>();
    idle->address = QUrl(QStringLiteral("about:blank"));
    kept->callbacks.onMoved(idle);
    EXPECT_EQ(idle->signIns, 0);

    const QList<Alert> notices = takeNotices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].level, Level::input);
    EXPECT_EQ(notices[1].level, Level::warn);
    EXPECT_EQ(notices[1].title, QStringLiteral("Tollbeck"));
}

// ---- prompts to sign in again ----

TEST_F(KeptHandOverTest, ASiteThatEndsItsSignInEarlyIsToldOnceEvenAfterARestart)
{
    listed = Json::array({keptWatcher("short-1", shop, "venda", "degraded",
                                      QStringLiteral("The site ended the sign-in after 20 minutes of use."))});
    runTask(model->session().refreshMonitors(false, false));
    QList<Alert> notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().body.startsWith(QStringLiteral("loja.example.com ")));
    EXPECT_TRUE(notices.first().body.contains(QStringLiteral("~20 min")));
    EXPECT_EQ(notices.first().durationMs, 14000);
    EXPECT_EQ(notices.first().title, QStringLiteral("Vendas da loja"));

    runTask(model->session().refreshMonitors(false, false));
    EXPECT_TRUE(takeNotices().isEmpty());

    model.reset();
    build();
    startListening();
    EXPECT_TRUE(takeNotices().isEmpty());
    EXPECT_TRUE(kept->calls.isEmpty());
}

TEST_F(KeptHandOverTest, AnEndedSignInReopensTheWindowAfter90SecondsOncePerEpisode)
{
    const Json needing = Json::array({keptWatcher("kept-1", shop, "Venda", "degraded", QString::fromUtf8(noSignInKept))});
    listed = needing;
    const auto refresh = [&] {
        runTask(model->session().refreshMonitors(false, false));
        return takeNotices().size();
    };
    EXPECT_EQ(refresh(), 0u);
    manualClock.advance(60);
    EXPECT_EQ(refresh(), 0u);
    manualClock.advance(30);
    EXPECT_EQ(refresh(), 1u);
    EXPECT_EQ(kept->calls, QStringList{QStringLiteral("sign in %1 watching Venda - 0").arg(shop)});
    manualClock.advance(300);
    EXPECT_EQ(refresh(), 0u);
    EXPECT_EQ(kept->calls.size(), 1);

    listed = Json::array({keptWatcher("kept-1", shop, "Venda", "healthy")});
    EXPECT_EQ(refresh(), 0u);
    EXPECT_TRUE(model->keptPagesController().signInAsked().isEmpty());
    listed = needing;
    EXPECT_EQ(refresh(), 0u);
    manualClock.advance(90);
    EXPECT_EQ(refresh(), 1u);
    EXPECT_EQ(kept->calls.size(), 2);
}

TEST_F(KeptHandOverTest, WatchersThatNeverPromptASignIn)
{
    const QString almost = QString::fromUtf8(noSignInKept).chopped(1);
    listed = Json::array({keptWatcher("reader", shop, "venda", "degraded", QString::fromUtf8(noSignInKept), true, QStringLiteral("html")),
                          keptWatcher("message", shop, "venda", "degraded", almost),
                          keptWatcher("paused", shop, "venda", "degraded", QString::fromUtf8(noSignInKept), false),
                          keptWatcher("no-anchor", shop, QString(), "degraded", QString::fromUtf8(noSignInKept))});
    runTask(model->session().refreshMonitors(false, false));
    manualClock.advance(100);
    runTask(model->session().refreshMonitors(false, false));

    EXPECT_TRUE(takeNotices().isEmpty());
    EXPECT_TRUE(kept->calls.isEmpty());
    EXPECT_TRUE(model->keptPagesController().signInAsked().isEmpty());
}

} // namespace
} // namespace watchers
