// The app model against the loopback account server: start-up, connecting with its retries, the
// watcher refresh, and the alert stream with its reconnections, on a manual clock.

#include "account/ProtectedStorageError.h"
#include "api/ApiError.h"
#include "api/SurfaceIdentity.h"
#include "app/AccountController.h"
#include "app/AlertIntake.h"
#include "app/AccessibilityStepOffer.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/DeviceWatcherSync.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesService.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "platform/AccessibilityStep.h"
#include "platform/Clock.h"
#include "platform/ScreenSession.h"
#include "platform/UserDefaults.h"

#include "ApiTestSupport.h"
#include "Coro.h"
#include "DevServer.h"
#include "IntakeFixture.h"
#include "Language.h"
#include "MemoryVault.h"
#include "SignInRoutes.h"
#include "StubServer.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The session store as the model sees it.
struct FakeSession final : SessionSource
{
    Restore result = Restore::restored;
    std::optional<ApiError> tokenFailure;
    bool storageFails = false;
    QString token = QStringLiteral("tok");
    std::optional<QString> mail;
    int tokenCalls = 0;

    QCoro::Task<Restore> restore() override
    {
        if (storageFails)
            throw ProtectedStorageError::unavailable();
        co_return result;
    }
    QCoro::Task<QString> accessToken() override
    {
        ++tokenCalls;
        if (storageFails)
            throw ProtectedStorageError::unavailable();
        if (tokenFailure)
            throw *tokenFailure;
        co_return QString(token);
    }
    std::optional<QString> email() const override { return mail; }
};

// Watchers of this computer as the start-up sees them.
struct WatchingSiteVisits final : SiteVisitsService
{
    bool pageContent = true;
    QList<std::optional<QString>> selected;
    void selectAccount(const std::optional<QString> &account) override { selected.append(account); }
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return std::nullopt; }
    bool needsPageReading() const override { return pageContent; }
    void setRequiresLocalRule(bool) override {}
};

struct CountingKeptPages final : KeptPagesService
{
    int starts = 0;
    void start() override { ++starts; }
};

Json alertFrame(const char *id)
{
    return Json{{"eventId", id}, {"title", "Venda"}, {"body", "R$ 10"}, {"soundKey", "cash"}, {"urgency", "normal"}};
}

class AppModelTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    void make(std::optional<QString> devUser = std::nullopt, std::function<void(AppModel::Dependencies &)> customise = {})
    {
        AppModel::Dependencies deps;
        deps.clock = &clock;
        AppConfig config;
        config.apiBaseURL = server.url();
        config.devUserSub = std::move(devUser);
        deps.config = config;
        auto fake = std::make_unique<FakeSession>();
        session = fake.get();
        auto owned = std::make_shared<std::unique_ptr<FakeSession>>(std::move(fake));
        deps.makeSession = [owned](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::move(*owned); };
        deps.readSaved = [v = vault](QString key) { return readVault(v, std::move(key)); };
        deps.writeSaved = [v = vault](std::optional<QString> value, QString key) { return writeVault(v, std::move(value), std::move(key)); };
        deps.installStorageHelper = [] {};
        if (customise)
            customise(deps);
        model = std::make_unique<AppModel>(std::move(deps));
    }

    int requestsTo(const char *method, const char *path) const { return int(server.requestsTo(method, path).size()); }

    bool waitForListening()
    {
        return spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; });
    }

    // Starts the model and waits until it listens (watchers loaded, stream open).
    void startListening()
    {
        model->start();
        ASSERT_TRUE(waitForListening()) << model->session().connection().text.toStdString();
    }

    // The sleeps of the stream loop: the pauses it may take (the refresh loop's 60 s and the band's
    // timers left out).
    QList<double> streamSleeps() const
    {
        QList<double> sleeps;
        for (const double seconds : clock.requestedSleeps()) {
            if (seconds == 2 || seconds == 4 || seconds == 8 || seconds == 16 || seconds == 30)
                sleeps.append(seconds);
        }
        return sleeps;
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    DevServer dev{&server};
    ManualClock clock;
    std::shared_ptr<Vault> vault = std::make_shared<Vault>();
    FakeSession *session = nullptr;
    std::unique_ptr<AppModel> model;
};

} // namespace

TEST(AppModelConnection, EqualityComparesCaseAndText)
{
    using C = SessionController::Connection;
    EXPECT_EQ(C::failed("x"), C::failed("x"));
    EXPECT_NE(C::failed("x"), C::failed("y"));
    EXPECT_NE(C::failed("x"), C::pairing("x"));
    EXPECT_NE(C::signedOut(), C::connecting());
    EXPECT_NE(C::connecting(), C::listening());
    EXPECT_NE(C::listening(), C::signedOut());
}

TEST_F(AppModelTest, AFreshModelIsIdleAndSignedOut)
{
    make();
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
    EXPECT_TRUE(model->session().monitors().isEmpty());
    EXPECT_TRUE(model->conversation().transcript().isEmpty());
    EXPECT_EQ(model->conversation().modelTier(), ModelTier::fast);
    EXPECT_FALSE(model->conversation().draftStorageReady());
    EXPECT_EQ(model->sessionGeneration(), 0u);
    EXPECT_EQ(model->session().refreshGeneration(), 0u);
    EXPECT_EQ(model->intake().historyGeneration(), 0u);
    EXPECT_EQ(model->conversation().chatGeneration(), 0u);
    EXPECT_FALSE(model->session().started());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AppModelTest, AssigningAnEqualConnectionTellsNoOne)
{
    make();
    QSignalSpy changed(&model->session(), &SessionController::connectionChanged);
    model->start();
    ASSERT_TRUE(waitForListening());
    const int seen = int(changed.count());
    // The stream opening sets listening again: no further notice.
    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == 1; }));
    clock.advance(2);
    ASSERT_TRUE(server.waitForStreams(1));
    spin(50);
    EXPECT_EQ(changed.count(), seen);
}

TEST_F(AppModelTest, WithoutASavedSessionItEndsSignedOutWithoutAsking)
{
    make();
    session->result = SessionSource::Restore::signedOut;
    model->start();
    model->start(); // both scenes call it; it runs once
    ASSERT_TRUE(spinUntil([&] { return !model->session().protectedStorageError() && model->session().started(); }));
    spin(50);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AppModelTest, WithASavedSessionItRegistersLoadsWatchersAndListens)
{
    make();
    session->mail = QStringLiteral("session@example.com");
    startListening();

    EXPECT_EQ(requestsTo("GET", "/v1/me"), 1);
    ASSERT_EQ(requestsTo("POST", "/v1/devices"), 1);
    const Json device = server.requestsTo("POST", "/v1/devices").first().json();
    std::vector<std::string> keys;
    for (auto it = device.begin(); it != device.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "installationId", "appVersion", "locale"}));
    EXPECT_EQ(device["platform"], "macos");
    EXPECT_EQ(device["appVersion"], "0.1.1");

    EXPECT_EQ(model->session().monitors().size(), 2);
    EXPECT_EQ(model->session().email(), QStringLiteral("dev-user@dev.invalid")); // the user's own beats the session's
    EXPECT_EQ(model->deviceSync().account(), QStringLiteral("dev-user"));
    EXPECT_EQ(model->diagnostics().account(), QStringLiteral("dev-user"));
    EXPECT_EQ(model->conversation().draftAccountId(), QStringLiteral("dev-user"));
    EXPECT_TRUE(model->conversation().draftStorageReady());
    EXPECT_FALSE(model->session().protectedStorageError());
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").first().header("accept"), "text/event-stream");
    EXPECT_FALSE(server.requestsTo("GET", "/v1/stream").first().hasHeader("last-event-id"));
}

// Connecting does not wait for one request before sending another that needs nothing from it: the
// registration goes out while the user request is unanswered, the alert stream opens once the user is
// known (its events are read only when connecting is done), and the keys and this computer's
// preferences are asked for together.
TEST_F(AppModelTest, IndependentRequestsOfConnectingRunSideBySide)
{
    make();
    server.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"id", "u1"}, {"email", "u1@example.com"}}).held());
    server.route("GET", QStringLiteral("/v1/secrets"), StubReply::json(Json::array()).held());
    auto preferencesAsked = [&] {
        int asked = 0;
        for (const StubRequest &request : server.requests())
            asked += request.path.endsWith("/preferences");
        return asked;
    };
    model->start();
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1 && requestsTo("POST", "/v1/devices") == 1; }))
        << "the registration waits for the user";
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1 && preferencesAsked() == 1; }))
        << "the preferences wait for the keys";
    ASSERT_TRUE(server.waitForStreams(1)) << "the stream opens before the watchers are loaded";
    EXPECT_EQ(model->session().connection(), SessionController::Connection::connecting());
    const QString early = intake::newAlertId();
    server.pushEvent(json::dump(intake::alertFrame(early, std::nullopt)));
    spin(100);
    EXPECT_EQ(model->session().lastEventId(), std::nullopt) << "an alert waits until connecting is done";
    server.releaseHeld();
    ASSERT_TRUE(waitForListening());
    EXPECT_TRUE(spinUntil([&] { return model->session().lastEventId() == early; }));
    EXPECT_EQ(server.streamCount(), 1);
    EXPECT_EQ(model->session().email(), QStringLiteral("u1@example.com"));
}

TEST_F(AppModelTest, ABusyServerIsRetriedWithGrowingPausesWhileReconnectingShows)
{
    make();
    int refusals = 4;
    server.route("GET", QStringLiteral("/v1/me"), [&refusals](const StubRequest &) {
        if (refusals-- > 0)
            return StubReply::json(Json{{"message", "Busy."}}, 503);
        return StubReply::json(Json{{"id", "u1"}, {"email", "u1@example.com"}});
    });
    model->start();
    for (const double pause : {1.0, 2.0, 4.0, 8.0}) {
        ASSERT_TRUE(spinUntil([&] { return clock.sleepers() == 1; }));
        EXPECT_EQ(model->session().connection(), SessionController::Connection::failed(expected("Reconectando…", "Reconnecting…")));
        EXPECT_EQ(clock.requestedSleeps().last(), pause);
        clock.advance(pause);
    }
    ASSERT_TRUE(waitForListening());
    EXPECT_EQ(clock.requestedSleeps().mid(0, 4), (QList<double>{1, 2, 4, 8}));
    EXPECT_EQ(requestsTo("GET", "/v1/me"), 5);
}

TEST_F(AppModelTest, ARefusedSessionIsNotRetried)
{
    make();
    server.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"message", "Session expired."}}, 401));
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::failed("Session expired."); }));
    spin(100);
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_EQ(requestsTo("GET", "/v1/me"), 1);
    EXPECT_EQ(server.streamCount(), 0);
}

TEST_F(AppModelTest, UnavailableSavedDataStopsConnectingAndShowsTheStorageText)
{
    make();
    vault->unavailable = true;
    model->start();
    const QString text = QStringLiteral("Saved data is unavailable. Allow access, then try again.");
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::failed(text); }));
    EXPECT_EQ(model->session().protectedStorageError(), text);
    EXPECT_FALSE(model->conversation().draftStorageReady());
    spin(100);
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_EQ(server.streamCount(), 0);
}

TEST_F(AppModelTest, AnUnreadableDraftIsKeptAsideAndConnectingGoesOn)
{
    make();
    vault->values.insert(QStringLiteral("draft:dev-user"), QStringLiteral("[{\"speaker\": \"person\"}"));
    startListening();
    EXPECT_EQ(vault->values.value(QStringLiteral("draft-unreadable:dev-user")), QStringLiteral("[{\"speaker\": \"person\"}"));
    EXPECT_TRUE(model->conversation().transcript().isEmpty());
    EXPECT_TRUE(model->conversation().draftStorageReady());
}

TEST_F(AppModelTest, AnUnreadableDraftIsLoggedWithoutTheUsersWords)
{
    const QString drafts[] = {
        QStringLiteral(R"([{"speaker": "person", "text": "avise quando o saldo secreto passar)"), // cut short
        QStringLiteral(R"([{"speaker": "saldo secreto", "text": "x"}])"),                      // unknown speaker
        QStringLiteral(R"(saldo secreto)"),                                                      // not JSON at all
    };
    for (const QString &draft : drafts) {
        SCOPED_TRACE(draft.toStdString());
        model.reset();
        make();
        vault->values.insert(QStringLiteral("draft:dev-user"), draft);
        intake::LogLines log;
        startListening();
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.filter(QStringLiteral("saved draft unreadable")).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("saldo secreto")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        model->session().signOut();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut() && server.streamCount() == 0; }));
    }
}

TEST_F(AppModelTest, TheDraftIsRestoredWithoutTheStartingLine)
{
    make();
    const QString draft = QStringLiteral(R"([
        {"id": "6F1C1C62-1A43-4C8B-9E0C-000000000001", "speaker": "person", "text": "avise vendas"},
        {"id": "6F1C1C62-1A43-4C8B-9E0C-000000000002", "speaker": "app", "text": "Iniciando monitoramento…"},
        {"id": "6f1c1c62-1a43-4c8b-9e0c-000000000003", "speaker": "person", "text": "e reembolsos", "exchangeId": "x1"}])");
    vault->values.insert(QStringLiteral("draft:dev-user"), draft);
    startListening();
    ASSERT_EQ(model->conversation().transcript().size(), 2);
    EXPECT_EQ(model->conversation().transcript()[1].text, QStringLiteral("e reembolsos"));
    EXPECT_EQ(model->conversation().transcript()[1].exchangeId, QStringLiteral("x1"));
    EXPECT_EQ(model->conversation().contextAnchor(), 2);
    // Restoring wrote nothing back.
    EXPECT_EQ(vault->values.value(QStringLiteral("draft:dev-user")), draft);
}

TEST_F(AppModelTest, TheModelTierIsTheAccountsChoiceWhenTheAccountOffersIt)
{
    struct Case
    {
        const char *stored;
        Json models;
        ModelTier tier;
    };
    const Case cases[] = {
        {"smart", Json{{"fast", "a"}, {"smart", "b"}}, ModelTier::smart},
        {"smart", Json{{"fast", "a"}, {"smart", "a"}}, ModelTier::fast},
        {"smart", Json(), ModelTier::fast},
        {"fast", Json{{"fast", "a"}, {"smart", "b"}}, ModelTier::fast},
    };
    for (const Case &c : cases) {
        make();
        UserDefaults::standard().setValue(QStringLiteral("hkw.modelTier.u1"), QString::fromUtf8(c.stored));
        Json user{{"id", "u1"}};
        if (!c.models.is_null())
            user["intentModels"] = c.models;
        server.route("GET", QStringLiteral("/v1/me"), StubReply::json(user));
        startListening();
        EXPECT_EQ(model->conversation().modelTier(), c.tier) << c.stored << " " << c.models.dump();
        model.reset();
        server.closeStreams();
        spinUntil([&] { return server.streamCount() == 0; });
    }
}

TEST_F(AppModelTest, TheDevelopmentAccountIsRememberedAgainstALocalServer)
{
    make(QStringLiteral("dev-user"));
    startListening();
    EXPECT_EQ(UserDefaults::standard().value(QStringLiteral("hkw.developmentAccount")).toString(), QStringLiteral("dev-user"));
}

TEST_F(AppModelTest, AStreamThatEndsIsReopenedAfterTwoSecondsWithTheLastEventId)
{
    make();
    QSignalSpy received(&model->intake(), &AlertIntake::alertReceived);
    startListening();
    server.pushEvent(json::dump(alertFrame("evt-1")));
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == QStringLiteral("evt-1"); }));
    EXPECT_EQ(received.count(), 1);

    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == 1; }));
    EXPECT_EQ(streamSleeps(), QList<double>{2});
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());
    clock.advance(2);
    ASSERT_TRUE(server.waitForStreams(1));
    const QList<StubRequest> opened = server.requestsTo("GET", "/v1/stream");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last().header("last-event-id"), "evt-1");
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());
}

TEST_F(AppModelTest, AStreamCutWhileOpenIsReopenedAfterTwoSecondsAndShowsReconnecting)
{
    make();
    startListening();
    // The model shows it listens before its stream has opened; an alert read from the stream proves it open.
    server.pushEvent(json::dump(alertFrame("evt-1")));
    ASSERT_TRUE(spinUntil([&] { return model->session().lastEventId() == QStringLiteral("evt-1"); }));
    server.dropStreams();
    ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == 1; }));
    EXPECT_EQ(streamSleeps(), QList<double>{2});
    EXPECT_TRUE(model->session().connection().text.startsWith(QStringLiteral("Reconnecting — "))) << model->session().connection().text.toStdString();
    clock.advance(2);
    ASSERT_TRUE(waitForListening());
}

TEST_F(AppModelTest, RefusedStreamsWaitLongerEachTimeUpToThirtySeconds)
{
    make();
    startListening();
    server.setStreamRefusal(StubReply::json(Json{{"message", "no"}}, 401));
    server.dropStreams();
    // The first failure follows an open stream: 2 s; then refusals before any stream opens.
    const QList<double> pauses{2, 4, 8, 16, 30, 30};
    for (int i = 0; i < pauses.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == i + 1; })) << i;
        EXPECT_EQ(streamSleeps().last(), pauses[i]) << i;
        if (i > 0) {
            EXPECT_EQ(model->session().connection(), SessionController::Connection::failed("Reconnecting — The alert stream refused the connection."));
        }
        if (i + 1 == pauses.size())
            server.setStreamRefusal(std::nullopt);
        clock.advance(pauses[i]);
    }
    ASSERT_TRUE(waitForListening());
}

TEST_F(AppModelTest, AFailingTokenIsRetriedButUnavailableStorageEndsTheStream)
{
    make();
    startListening();
    session->tokenFailure = ApiError::network(QStringLiteral("offline"));
    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == 1; }));
    clock.advance(2);
    ASSERT_TRUE(spinUntil([&] { return streamSleeps().size() == 2; }));
    EXPECT_EQ(streamSleeps().last(), 4); // a clean end left the count at 1
    EXPECT_EQ(model->session().connection(), SessionController::Connection::failed("Reconnecting — offline"));

    session->storageFails = true;
    clock.advance(4);
    const QString text = QStringLiteral("Saved data is unavailable. Allow access, then try again.");
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::failed(text); }));
    spin(50);
    EXPECT_EQ(streamSleeps().size(), 2);
    EXPECT_EQ(model->session().protectedStorageError(), text);
}

TEST_F(AppModelTest, ARulesNoticeReloadsTheWatchersBeforeTheNextEvent)
{
    make();
    startListening();
    ASSERT_EQ(requestsTo("GET", "/v1/monitors"), 1);
    // The reload is slow; the alert behind the notice waits for it.
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array()).delayed(200));
    QSignalSpy received(&model->intake(), &AlertIntake::alertReceived);
    // Counted as the alert arrives: a delivered alert reloads the watchers once more afterwards.
    int reloadsBeforeAlert = -1;
    QObject::connect(&model->intake(), &AlertIntake::alertReceived, model.get(), [&] { reloadsBeforeAlert = requestsTo("GET", "/v1/monitors"); });
    server.pushEvent("{}", "rules");
    server.pushEvent(json::dump(alertFrame("evt-2")));
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(reloadsBeforeAlert, 2);
    EXPECT_TRUE(model->session().monitors().isEmpty());
}

TEST_F(AppModelTest, TheWatchersReloadEverySixtySeconds)
{
    make();
    startListening();
    ASSERT_EQ(requestsTo("GET", "/v1/monitors"), 1);
    clock.advance(59);
    spin(100);
    EXPECT_EQ(requestsTo("GET", "/v1/monitors"), 1);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return requestsTo("GET", "/v1/monitors") == 2; }));
    ASSERT_TRUE(spinUntil([&] { return clock.requestedSleeps().count(60.0) == 2; }));
    clock.advance(60);
    ASSERT_TRUE(spinUntil([&] { return requestsTo("GET", "/v1/monitors") == 3; }));
}

TEST_F(AppModelTest, OnlyTheNewestOfTwoRefreshesApplies)
{
    make();
    int calls = 0;
    const Json canned = dev.monitors();
    server.route("GET", QStringLiteral("/v1/monitors"), [&calls, canned](const StubRequest &) {
        Json list = Json::array({canned[0]});
        list[0]["rule"]["id"] = "r-" + std::to_string(++calls);
        // The first answer comes last.
        return calls == 1 ? StubReply::json(list).delayed(300) : StubReply::json(list);
    });
    QCoro::Task<void> first = model->session().refreshMonitors(false, false);
    QCoro::Task<void> second = model->session().refreshMonitors(false, false);
    runCoro(std::move(second));
    runCoro(std::move(first));
    ASSERT_EQ(model->session().monitors().size(), 1);
    EXPECT_EQ(model->session().monitors().first().rule.id, QStringLiteral("r-2"));
}

TEST_F(AppModelTest, EscapeWithNothingRunningCollapsesEditorsAndClosesTheConversation)
{
    make();
    const quint64 before = model->conversation().chatGeneration();
    model->cancelCurrentWork();
    EXPECT_EQ(model->conversation().chatGeneration(), before + 1); // the conversation was closed
    EXPECT_TRUE(model->conversation().transcript().isEmpty());     // no stop line when nothing ran
}

TEST_F(AppModelTest, StartingTwiceStartsOnceAndOffersPageReadingAtStartAndAgainAfterAnUnlock)
{
    AccessibilityStepOffer &offer = AccessibilityStepOffer::shared();
    const auto asked = [&offer] { return offer.question() && offer.question()->isVisible(); };
    // The user says "Not now".
    const auto decline = [&] {
        offer.question()->close();
        spinUntil([&] { return !offer.question(); }, 5000);
    };
    const auto unlockThenWait = [&](double waited) {
        ScreenSession::shared().setLocked(true);
        ScreenSession::shared().setLocked(false);
        clock.advance(waited);
        spin(20);
    };
    const auto wait = [&](double seconds) {
        clock.advance(seconds);
        spin(20);
    };
    ASSERT_FALSE(AccessibilityStep::agreed());
    for (const bool watching : {true, false}) {
        CountingKeptPages *pages = nullptr;
        make(std::nullopt, [&](AppModel::Dependencies &deps) {
            auto v = std::make_unique<WatchingSiteVisits>();
            v->pageContent = watching;
            deps.siteVisits = std::move(v);
            auto p = std::make_unique<CountingKeptPages>();
            pages = p.get();
            deps.keptPages = std::move(p);
        });
        session->result = SessionSource::Restore::signedOut;
        model->start();
        model->start();
        EXPECT_EQ(pages->starts, 1);
        EXPECT_EQ(asked(), watching);
        if (asked())
            decline();

        unlockThenWait(4.9);
        EXPECT_FALSE(asked());
        wait(0.1);
        EXPECT_EQ(asked(), watching) << "5 s after an unlock";
        if (asked())
            decline();
        model.reset();
    }

    // Agreed to: nothing more is asked.
    make(std::nullopt, [&](AppModel::Dependencies &deps) { deps.siteVisits = std::make_unique<WatchingSiteVisits>(); });
    UserDefaults::standard().setValue(AccessibilityStep::agreedKey, true);
    model->start();
    unlockThenWait(5.0);
    EXPECT_FALSE(asked());
    UserDefaults::standard().remove(AccessibilityStep::agreedKey);
}

TEST_F(AppModelTest, ConnectingSelectsTheAccountInTheWatchersOfThisComputer)
{
    WatchingSiteVisits *visits = nullptr;
    make(std::nullopt, [&](AppModel::Dependencies &deps) {
        auto v = std::make_unique<WatchingSiteVisits>();
        visits = v.get();
        deps.siteVisits = std::move(v);
    });
    startListening();
    EXPECT_EQ(visits->selected, (QList<std::optional<QString>>{QStringLiteral("dev-user")}));
}

TEST_F(AppModelTest, TheRefreshLoadsKeysAndPreferencesOnlyWhenAskedAndKeepsWhatFailsToLoad)
{
    make();
    const QByteArray preferencesPath = "/v1/surfaces/" + QUrl::toPercentEncoding(SurfaceIdentity::current()) + "/preferences";
    runCoro(model->session().refreshMonitors(false, false));
    EXPECT_EQ(requestsTo("GET", "/v1/secrets"), 0);
    EXPECT_EQ(int(server.requestsTo("GET", preferencesPath).size()), 0);

    server.route("GET", QStringLiteral("/v1/secrets"),
                 StubReply::json(Json::parse(R"([{"id": "k1", "name": "SHOP_KEY", "hint": "…abcd", "createdAt": "2026-12-01T10:00:00Z"}])")));
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::parse(R"([{"ruleId": "r1", "muted": true}, {"ruleId": "r1", "muted": false}, {"ruleId": "r2", "muted": true}])")));
    runCoro(model->session().refreshMonitors(true, false));
    ASSERT_EQ(model->account().secrets().size(), 1);
    ASSERT_EQ(model->watcherList().surfacePreferences().size(), 2);
    EXPECT_FALSE(model->watcherList().surfacePreferences().value(QStringLiteral("r1")).muted); // the last one stands

    server.route("GET", QStringLiteral("/v1/secrets"), StubReply::json(Json{{"message", "down"}}, 500));
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"), StubReply::json(Json::array()));
    runCoro(model->session().refreshMonitors(true, false));
    EXPECT_EQ(model->account().secrets().size(), 1);
    EXPECT_TRUE(model->watcherList().surfacePreferences().isEmpty());
}

// The program's own session store, restoring a refresh token saved in protected storage.
class AppModelSessionTest : public AppModelTest
{
protected:
    void makeWithSessionStore()
    {
        AppModel::Dependencies deps;
        deps.clock = &clock;
        AppConfig config;
        config.apiBaseURL = server.url();
        deps.config = config;
        deps.readSaved = [v = vault](QString key) { return readVault(v, std::move(key)); };
        deps.writeSaved = [v = vault](std::optional<QString> value, QString key) { return writeVault(v, std::move(value), std::move(key)); };
        deps.installStorageHelper = [] {};
        model = std::make_unique<AppModel>(std::move(deps));
    }

    SignInRoutes routes{&server};
};

TEST_F(AppModelSessionTest, ASavedRefreshTokenIsRenewedAndTheModelListensWithTheNewSession)
{
    vault->values.insert(QStringLiteral("refreshToken"), routes.issueRefreshToken(QStringLiteral("saved@example.com")));
    makeWithSessionStore();
    startListening();
    EXPECT_EQ(requestsTo("POST", "/v1/auth/desktop/refresh"), 1);
    const QByteArray bearer = server.requestsTo("GET", "/v1/me").first().header("authorization");
    EXPECT_TRUE(bearer.startsWith("Bearer ") && bearer.size() > 7);
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").first().header("authorization"), bearer);
    // The spent refresh token was replaced in protected storage.
    EXPECT_NE(vault->values.value(QStringLiteral("refreshToken")), QString());
}

TEST_F(AppModelSessionTest, WithNothingSavedTheModelIsSignedOutWithoutAnyRequest)
{
    makeWithSessionStore();
    model->start();
    spin(100);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
    EXPECT_EQ(server.requestCount(), 0);
}
