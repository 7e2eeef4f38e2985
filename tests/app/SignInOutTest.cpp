// Who is signed in, on the model with the program's own session store over in-memory protected values:
// sign-in by browser approval from the signed-out program, the retry of saved access, and sign-out with
// what it removes and clears.

#include "IntakeFixture.h"

#include "account/AuthStore.h"
#include "account/Keychain.h"
#include "alerts/OverlayController.h"
#include "app/AccountController.h"
#include "app/AppContentModel.h"
#include "app/Diagnostics.h"
#include "app/SessionController.h"
#include "platform/SecretServiceWatch.h"
#include "platform/Workspace.h"
#include "ui/ContentView.h"
#include "ui/HeaderBar.h"

#include "Language.h"
#include "SignInRoutes.h"

#include <QLabel>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace intake;

namespace {

class SignInOutTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        Workspace::setOpener([this](const QUrl &url) { return browser.open(url); });
        server.route("GET", QStringLiteral("/v1/secrets"), StubReply::json(Json::array({secret("k1"), secret("k2"), secret("k3")})));
    }
    void TearDown() override
    {
        IntakeTest::TearDown();
        Workspace::setOpener(nullptr);
    }

    static Json secret(const char *id)
    {
        return Json{{"id", id}, {"name", std::string("KEY_") + id}, {"hint", "…1234"}, {"createdAt", "2026-12-01T10:00:00Z"}};
    }

    // A model whose account has a saved session, listening.
    void startSignedIn()
    {
        vault->values.insert(AuthStore::refreshKey, routes.issueRefreshToken(QStringLiteral("ana@example.com")));
        for (const char *id : {"k1", "k2", "k3"})
            vault->values.insert(QStringLiteral("secret:") + QLatin1String(id), QStringLiteral("value"));
        make(true, {}, true);
        startListening();
        ASSERT_TRUE(spinUntil([&] { return model->account().secrets().size() == 3; }));
    }

    // Moves the clock in small steps until `done` holds (the sign-in checks on the clock's ticks).
    bool tickUntil(const std::function<bool()> &done)
    {
        return spinUntil([&] {
            if (done())
                return true;
            manualClock.advance(0.25);
            return done();
        });
    }

    SignInRoutes routes{&server};
    StandInBrowser browser;
};

} // namespace

TEST_F(SignInOutTest, SigningInThroughTheBrowserConnectsTheSignedOutProgram)
{
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    QList<SessionController::Connection> seen;
    QObject::connect(&model->session(), &SessionController::connectionChanged, model.get(), [&] { seen.append(model->session().connection()); });
    QSignalSpy activation(&model->session(), &SessionController::activationRequested);

    model->session().signIn();
    // The browser takes the ticket to the listener before the first check is due.
    ASSERT_TRUE(spinUntil([&] { return browser.handedOver == 1; }));
    ASSERT_TRUE(tickUntil([&] { return model->session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; }))
        << model->session().connection().text.toStdString();
    ASSERT_EQ(browser.opened.size(), 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().state, SessionController::Connection::State::pairing);
    EXPECT_FALSE(seen.first().text.isEmpty());
    EXPECT_EQ(activation.count(), 1);
    EXPECT_TRUE(model->session().email());
    // The approved session was saved before it was used.
    EXPECT_TRUE(vault->values.contains(AuthStore::refreshKey));
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/desktop/redeem").size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", "/v1/auth/desktop/poll").isEmpty());
}

TEST_F(SignInOutTest, ASecondSignInReplacesTheFirstAndShowsItsCode)
{
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    QStringList codes;
    QObject::connect(&model->session(), &SessionController::connectionChanged, model.get(), [&] {
        if (model->session().connection().state == SessionController::Connection::State::pairing)
            codes.append(model->session().connection().text);
    });
    browser.approves = false;
    model->session().signIn();
    ASSERT_TRUE(spinUntil([&] { return codes.size() == 1; }));
    const QString firstDevice = routes.lastDeviceCode();
    model->session().signIn();
    ASSERT_TRUE(spinUntil([&] { return codes.size() == 2; }));
    EXPECT_NE(codes[0], codes[1]);

    // The first pairing is no longer waited on: approving it changes nothing.
    routes.approve(firstDevice);
    for (int i = 0; i < 12; ++i) {
        manualClock.advance(0.25);
        spin(5);
    }
    EXPECT_EQ(model->session().connection(), SessionController::Connection::pairing(codes[1]));
    routes.approve(routes.lastDeviceCode());
    ASSERT_TRUE(spinUntil([&] {
        manualClock.advance(0.25);
        return model->session().connection() == SessionController::Connection::listening();
    })) << model->session().connection().text.toStdString();
    EXPECT_EQ(codes.size(), 2);
}

TEST_F(SignInOutTest, ADeclinedSignInShowsTheSignInText)
{
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    browser.approves = false;
    model->session().signIn();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection().state == SessionController::Connection::State::pairing; }));
    routes.deny(routes.lastDeviceCode());
    ASSERT_TRUE(tickUntil([&] { return model->session().connection().state == SessionController::Connection::State::failed; }));
    EXPECT_EQ(model->session().connection().text, QStringLiteral("The request was declined in the browser."));
}

TEST_F(SignInOutTest, SigningOutWhileTheApprovalPageIsOpenEndsSignedOutWithoutAMessage)
{
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    browser.approves = false;
    model->session().signIn();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection().state == SessionController::Connection::State::pairing; }));
    QList<SessionController::Connection> seen;
    QObject::connect(&model->session(), &SessionController::connectionChanged, model.get(), [&] { seen.append(model->session().connection()); });
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    EXPECT_EQ(seen, (QList<SessionController::Connection>{SessionController::Connection::connecting(), SessionController::Connection::signedOut()}));
    routes.approve(routes.lastDeviceCode());
    for (int i = 0; i < 20; ++i)
        manualClock.advance(0.25);
    spin(100);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
}

TEST_F(SignInOutTest, TheRetryOfSavedAccessReconnectsOnceAtATime)
{
    vault->values.insert(AuthStore::refreshKey, routes.issueRefreshToken());
    vault->unavailable = true;
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError().has_value(); }));
    EXPECT_EQ(model->session().connection().state, SessionController::Connection::State::failed);

    vault->unavailable = false;
    // Signing in while the storage warning is up retries instead.
    model->session().signIn();
    EXPECT_TRUE(model->session().isRetryingSavedAccess());
    const quint64 generation = model->sessionGeneration();
    // The private conversations save nothing until the retry has read them again.
    EXPECT_EQ(privateChats->suspensions, 1);
    model->session().retrySavedAccess(); // a second retry does nothing
    EXPECT_EQ(model->sessionGeneration(), generation);
    EXPECT_EQ(privateChats->suspensions, 1);
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }))
        << model->session().connection().text.toStdString();
    ASSERT_TRUE(spinUntil([&] { return !model->session().isRetryingSavedAccess(); }));
    EXPECT_EQ(model->session().protectedStorageError(), std::nullopt);
    EXPECT_TRUE(server.requestsTo("POST", "/v1/auth/desktop/start").isEmpty());
}

// The session is renewed while protected storage refuses writes: the old refresh token is spent, so the
// new session goes on in memory. The stream reopens with it and alerts still arrive, the storage warning
// shows beside them, and once the session store has saved the token by itself the warning goes.
TEST_F(SignInOutTest, AnUnsavedRenewedSessionKeepsTheStreamAndItsWarningGoesOnceSaved)
{
    startSignedIn();
    const QString savedBefore = vault->values.value(AuthStore::refreshKey);
    const qsizetype refreshes = server.requestsTo("POST", "/v1/auth/desktop/refresh").size();
    QSignalSpy alerts(&model->intake(), &AlertIntake::alertReceived);

    vault->unavailable = true;
    manualClock.advance(routes.accessLifetime - 59); // the session now has less than a minute left
    server.closeStreams();
    ASSERT_TRUE(tickUntil([&] { return server.streamCount() == 1 && model->session().protectedStorageError(); }))
        << model->session().connection().text.toStdString();
    EXPECT_EQ(model->session().protectedStorageError(), QStringLiteral("Saved data is unavailable. Allow access, then try again."));
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/desktop/refresh").size(), refreshes + 1);
    EXPECT_EQ(vault->values.value(AuthStore::refreshKey), savedBefore);

    server.pushEvent(QByteArray::fromStdString(alertFrame(newAlertId(), std::nullopt).dump()));
    ASSERT_TRUE(spinUntil([&] { return alerts.count() == 1; }));
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());

    vault->unavailable = false;
    ASSERT_TRUE(tickUntil([&] { return !model->session().protectedStorageError(); }));
    EXPECT_NE(vault->values.value(AuthStore::refreshKey), savedBefore);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());
    EXPECT_EQ(server.streamCount(), 1);
}

// The storage warning is retried by the button, and by itself when the keyring is unlocked again; only
// the user's own retry may have the keyring ask for the password.
TEST_F(SignInOutTest, AnUnlockedKeyringRetriesTheWarningWithoutAskingAnyone)
{
    struct Case
    {
        const char *name;
        bool byUnlock;
        bool mayAsk;
    };
    for (const Case &c : {Case{"button", false, true}, Case{"unlock", true, false}}) {
        SCOPED_TRACE(c.name);
        model.reset();
        vault = std::make_shared<Vault>();
        vault->values.insert(AuthStore::refreshKey, routes.issueRefreshToken());
        vault->unavailable = true;
        auto asked = std::make_shared<QList<bool>>(); // whether the keyring may ask, at each read
        make(true, [asked, v = vault](AppModel::Dependencies &deps) {
            deps.readSaved = [asked, v](QString key) {
                {
                    std::lock_guard store(Keychain::storage().lock);
                    asked->append(Keychain::storage().interaction.mayPrompt);
                }
                return readVault(v, std::move(key));
            };
        }, true);
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError() && model->secretService().state() != SecretServiceWatch::State::unknown; }));
        vault->unavailable = false;
        asked->clear();

        if (c.byUnlock) {
            model->secretService().observe(SecretServiceWatch::State::locked);
            model->secretService().observe(SecretServiceWatch::State::unlocked);
        } else {
            model->session().retrySavedAccess();
        }
        EXPECT_TRUE(model->session().isRetryingSavedAccess());
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && !model->session().isRetryingSavedAccess(); }))
            << model->session().connection().text.toStdString();
        EXPECT_EQ(model->session().protectedStorageError(), std::nullopt);
        ASSERT_FALSE(asked->isEmpty());
        EXPECT_EQ(asked->contains(true), c.mayAsk);

        // With no warning up, an unlock changes nothing.
        const quint64 generation = model->sessionGeneration();
        model->secretService().observe(SecretServiceWatch::State::locked);
        model->secretService().observe(SecretServiceWatch::State::unlocked);
        EXPECT_FALSE(model->session().isRetryingSavedAccess());
        EXPECT_EQ(model->sessionGeneration(), generation);
    }
}

TEST_F(SignInOutTest, TheRetryOfSavedAccessNeverWaitsForTheStoreLockOnTheWindowsThread)
{
    vault->values.insert(AuthStore::refreshKey, routes.issueRefreshToken());
    vault->unavailable = true;
    make(true, {}, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError().has_value(); }));
    vault->unavailable = false;

    // The storage helper is running for another user of the store: the lock is held until this thread
    // says it may go, or for at most 20 s.
    std::mutex gate;
    std::condition_variable opened;
    bool mayGo = false;
    bool heldToTheEnd = false;
    std::atomic<bool> holding = false;
    std::thread helperRun([&] {
        std::lock_guard store(Keychain::storage().lock);
        holding = true;
        std::unique_lock wait(gate);
        heldToTheEnd = !opened.wait_for(wait, std::chrono::seconds(20), [&] { return mayGo; });
    });
    while (!holding)
        std::this_thread::yield();
    model->session().retrySavedAccess(); // returns at once, the lock still held
    {
        std::lock_guard open(gate);
        mayGo = true;
    }
    opened.notify_all();
    helperRun.join();
    EXPECT_FALSE(heldToTheEnd);

    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && !model->session().isRetryingSavedAccess(); }))
        << model->session().connection().text.toStdString();
    std::lock_guard store(Keychain::storage().lock);
    EXPECT_FALSE(Keychain::storage().interaction.mayPrompt);
}

TEST_F(SignInOutTest, SigningOutRemovesTheKeysThenTheSessionAndClearsTheAccount)
{
    startSignedIn();
    // What the account leaves on the model.
    model->intake().receive(alertOf(alertFrame(newAlertId(), std::nullopt)));
    ASSERT_TRUE(model->session().lastEventId());
    server.route("GET", QStringLiteral("/v1/alerts"),
                 StubReply::json(Json::array({Json{{"id", "h"}, {"ruleId", "r"}, {"title", "t"}, {"body", "b"}, {"firedAt", "2026-12-01T10:00:00Z"}}})));
    runCoro(model->intake().refreshHistory());
    ASSERT_EQ(model->intake().alertHistory().size(), 1);
    model->account().showAccountStatus(QStringLiteral("Exportado."));
    // A tool server connected, with its status line, and the plan loaded.
    model->account().connectServer(QStringLiteral("docs"), QStringLiteral("https://docs.example/mcp"), QString(), QString());
    ASSERT_TRUE(spinUntil([&] { return model->account().serverStatus().has_value() && !model->account().servers().isEmpty(); }));
    runCoro(model->account().refreshPlan());
    ASSERT_TRUE(model->account().usage());
    ASSERT_FALSE(model->session().monitors().isEmpty());
    ASSERT_TRUE(model->diagnostics().account());
    vault->writes.clear();

    QList<SessionController::Connection> seen;
    QObject::connect(&model->session(), &SessionController::connectionChanged, model.get(), [&] { seen.append(model->session().connection()); });
    model->session().signOut();
    EXPECT_FALSE(model->overlay().presentations().current);
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));

    EXPECT_EQ(seen, (QList<SessionController::Connection>{SessionController::Connection::connecting(), SessionController::Connection::signedOut()}));
    EXPECT_EQ(vault->writes, (QStringList{QStringLiteral("remove secret:k1"), QStringLiteral("remove secret:k2"),
                                          QStringLiteral("remove secret:k3"), QStringLiteral("remove refreshToken")}));
    EXPECT_TRUE(model->account().secrets().isEmpty());
    EXPECT_TRUE(model->session().monitors().isEmpty());
    EXPECT_TRUE(model->intake().alertHistory().isEmpty());
    EXPECT_EQ(model->session().lastEventId(), std::nullopt);
    EXPECT_EQ(model->conversation().modelTier(), ModelTier::fast);
    EXPECT_EQ(model->session().email(), std::nullopt);
    EXPECT_EQ(model->diagnostics().account(), std::nullopt);
    EXPECT_EQ(siteVisits->selected.last(), std::nullopt);
    EXPECT_EQ(privateChats->account(), std::nullopt);
    // What belonged to the account is not shown to the next one.
    EXPECT_EQ(model->account().accountStatus(), std::nullopt);
    EXPECT_EQ(model->account().usage(), std::nullopt);
    EXPECT_TRUE(model->account().servers().isEmpty());
    EXPECT_EQ(model->account().serverStatus(), std::nullopt);
    // Nothing of the old session is left to restore.
    spin(50);
    EXPECT_EQ(server.streamCount(), 0);
}

TEST_F(SignInOutTest, AKeyThatCannotBeRemovedStopsTheSignOut)
{
    startSignedIn();
    vault->writes.clear();
    vault->failAtWrite = 1;
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection().state == SessionController::Connection::State::failed; }));
    EXPECT_EQ(vault->writes, (QStringList{QStringLiteral("remove secret:k1"), QStringLiteral("remove secret:k2")}));
    EXPECT_TRUE(vault->values.contains(QStringLiteral("secret:k3")));
    EXPECT_TRUE(vault->values.contains(AuthStore::refreshKey));
    EXPECT_EQ(model->session().connection().text, model->session().protectedStorageError());
    // The account's fields stay.
    EXPECT_EQ(model->account().secrets().size(), 3);
    EXPECT_FALSE(model->session().monitors().isEmpty());
}

TEST_F(SignInOutTest, TheNextAccountSeesNothingOfTheFirstAccountsPlanOrMessage)
{
    server.route("GET", QStringLiteral("/v1/usage"),
                 StubReply::json(Json{{"plan", "pro"}, {"activeRules", 1}, {"billingAvailable", true}, {"limits", {{"activeRules", 50}}}}));
    // The window is on screen before the saved session is restored, as at start-up.
    vault->values.insert(AuthStore::refreshKey, routes.issueRefreshToken(QStringLiteral("ana@example.com")));
    make(true, {}, true);
    AppContentModel content(*model);
    ContentView view(&content, *clock);
    view.show();
    spin(50);
    startListening();
    auto *pill = view.findChild<PlanPill *>(QStringLiteral("planPill"));
    ASSERT_TRUE(pill);
    // Connecting loaded the plan: the pill names it without the plans being opened.
    ASSERT_TRUE(spinUntil([&] { return pill->text() == QStringLiteral("Pro"); })) << pill->text().toStdString();
    EXPECT_FALSE(model->account().showingPlans());
    model->account().showAccountStatus(QStringLiteral("Seus dados foram salvos em tollbeck-export-1.json."));
    EXPECT_TRUE(view.accountToast()->isVisible());
    model->account().connectServer(QStringLiteral("docs"), QStringLiteral("https://docs.example/mcp"), QString(), QString());
    ASSERT_TRUE(spinUntil([&] { return model->account().serverStatus().has_value() && !model->account().servers().isEmpty(); }));

    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    // The second account's usage does not load: anything the pill shows would be the first account's.
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(503));
    model->session().signIn();
    ASSERT_TRUE(tickUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }))
        << model->session().connection().text.toStdString();
    EXPECT_EQ(pill->text(), expected("Planos", "Plans"));
    EXPECT_FALSE(view.accountToast()->isVisible());
    EXPECT_TRUE(model->account().servers().isEmpty());
    EXPECT_EQ(model->account().serverStatus(), std::nullopt);
}

// ---- a newer session drops what the older one was still waiting for ----

TEST_F(SignInOutTest, ReloadsOfTheAccountAnsweredAfterTheSignOutAreDropped)
{
    struct Case
    {
        const char *name;
        const char *path;
        StubReply answer;
        QCoro::Task<void> (AccountController::*reload)();
        std::function<bool(const AppModel &)> shown;
    };
    const QList<Case> cases{
        {"tool servers", "/v1/connections",
         StubReply::json(Json::array({Json{{"id", "1"}, {"provider", "mcp"}, {"externalId", "docs"}, {"scopes", Json::array()}, {"status", "active"}}})),
         &AccountController::refreshServers, [](const AppModel &m) { return !m.account().servers().isEmpty(); }},
        {"saved keys", "/v1/secrets", StubReply::json(Json::array({Json{{"id", "k9"}, {"name", "Loja"}, {"hint", "…abcd"}, {"createdAt", "2026-12-01T10:00:00Z"}}})),
         &AccountController::refreshSecrets, [](const AppModel &m) { return !m.account().secrets().isEmpty(); }},
        {"plan", "/v1/usage",
         StubReply::json(Json{{"plan", "pro"}, {"activeRules", 1}, {"billingAvailable", true}, {"limits", {{"activeRules", 50}}}}),
         &AccountController::refreshPlan, [](const AppModel &m) { return m.account().usage().has_value(); }},
    };
    startSignedIn();
    std::vector<QCoro::Task<void>> reloads;
    for (const Case &c : cases) {
        StubReply held = c.answer;
        server.route("GET", QString::fromLatin1(c.path), held.held());
        reloads.push_back((model->account().*c.reload)());
    }
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == int(cases.size()); }));
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    for (const Case &c : cases)
        ASSERT_FALSE(c.shown(*model)) << c.name;
    server.releaseHeld();
    for (QCoro::Task<void> &reload : reloads)
        runCoro(std::move(reload));
    for (const Case &c : cases)
        EXPECT_FALSE(c.shown(*model)) << c.name;
}

TEST_F(SignInOutTest, SigningOutWhileTheRestoreWaitsForTheUserDropsTheUser)
{
    server.route("GET", QStringLiteral("/v1/me"), StubReply::json(Json{{"id", "ana"}, {"email", "ana@example.com"}}).held());
    make();
    model->start();
    // The device registration goes out beside the user request; none is sent after the sign-out.
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1 && server.requestsTo("POST", "/v1/devices").size() == 1; }));
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    server.releaseHeld();
    spin(100);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
    EXPECT_EQ(model->session().email(), std::nullopt);
    EXPECT_EQ(model->conversation().draftAccountId(), std::nullopt);
    EXPECT_EQ(server.requestsTo("POST", "/v1/devices").size(), 1);
    EXPECT_TRUE(server.requestsTo("GET", "/v1/stream").isEmpty());
}

TEST_F(SignInOutTest, ANewSessionWhileTheStreamOpensDropsTheOlderStream)
{
    // The first stream's answer waits, and carries an alert when it comes.
    const QString stale = newAlertId();
    StubReply staleStream = StubReply::text(200, "data: " + json::dump(alertFrame(stale, std::nullopt)) + "\n\n");
    staleStream.withHeader("content-type", "text/event-stream");
    server.route("GET", QStringLiteral("/v1/stream"), staleStream.held());
    make();
    model->start();
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    QSignalSpy received(&model->intake(), &AlertIntake::alertReceived);

    // The retry starts a new session; its stream is the server's live one.
    server.removeRoute("GET", QStringLiteral("/v1/stream"));
    model->session().retrySavedAccess();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; }))
        << model->session().connection().text.toStdString();
    server.releaseHeld();
    spin(100);
    EXPECT_EQ(received.count(), 0);
    EXPECT_NE(model->session().lastEventId(), std::optional<QString>(stale));

    // The live stream is the one that delivers.
    const QString fresh = newAlertId();
    server.pushEvent(json::dump(alertFrame(fresh, std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(model->session().lastEventId(), std::optional<QString>(fresh));
}

TEST_F(SignInOutTest, SigningOutWhileTheStreamWaitsToReconnectEndsTheLoop)
{
    server.setStreamRefusal(StubReply::text(503));
    make();
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection().text.startsWith(QStringLiteral("Reconnecting — ")); }))
        << model->session().connection().text.toStdString();
    const int attempts = int(server.requestsTo("GET", "/v1/stream").size());
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    server.setStreamRefusal(std::nullopt);
    for (int i = 0; i < 8; ++i) {
        manualClock.advance(30);
        spin(20);
    }
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").size(), attempts);
    EXPECT_EQ(server.streamCount(), 0);
    EXPECT_EQ(model->session().connection(), SessionController::Connection::signedOut());
}
