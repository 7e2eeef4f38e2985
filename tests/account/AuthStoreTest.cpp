#include "account/AuthStore.h"

#include "Keyring.h"

#include "account/Keychain.h"
#include "account/ProtectedStorageError.h"
#include "account/StorageHelperInstaller.h"
#include "api/ApiError.h"
#include "api/SurfaceIdentity.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/Coro.h"
#include "support/SignInRoutes.h"
#include "support/StubServer.h"

#include <QElapsedTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray refreshPath = "/v1/auth/desktop/refresh";
const QByteArray startPath = "/v1/auth/desktop/start";
const QByteArray pollPath = "/v1/auth/desktop/poll";
const QByteArray redeemPath = "/v1/auth/desktop/redeem";
const QString deviceCode = QString(40, QLatin1Char('d'));
const QByteArray ticket43 = "Abcdefghij_klmnopqrst-uvwxyzABCDEFGHIJ01234";

// The result of an operation left running while the test moves the clock.
struct Outcome
{
    bool done = false;
    QString token;
    std::exception_ptr error;
};

QCoro::Task<void> watch(QCoro::Task<QString> task, std::shared_ptr<Outcome> out)
{
    try {
        out->token = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

QCoro::Task<void> watchVoid(QCoro::Task<void> task, std::shared_ptr<Outcome> out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template<typename E>
bool failedWith(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<ApiError> apiError(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<bool> failedWrite()
{
    co_return false;
}

// The browser: sends a request to the loopback listener named in an approval address's fragment and
// returns the status line of its answer.
QByteArray browserSendsTicket(const QUrl &approvalAddress, const QByteArray &ticket)
{
    const QUrlQuery fragment(approvalAddress.fragment());
    const quint16 port = quint16(fragment.queryItemValue(QStringLiteral("port")).toUInt());
    if (port == 0)
        return "<no port>";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "<refused>";
    }
    const QByteArray request = "GET /pealmark/approved?ticket=" + ticket + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.constData(), size_t(request.size()), 0);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    QByteArray reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        reply.append(buf, n);
    ::close(fd);
    return reply.left(reply.indexOf("\r\n"));
}

class AuthStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        config.apiBaseURL = server.url();
        // The real helper over the session's Secret Service; every test starts with nothing saved.
        ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
        UserDefaults::setStandard(std::make_shared<MemoryDefaults>());
        clearItems();
        {
            std::lock_guard guard(Keychain::storage().lock);
            Keychain::storage().store.unblock();
        }
        Workspace::setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }

    void TearDown() override
    {
        Workspace::setOpener(nullptr);
        store.reset();
        spin(10);
        clearItems();
        UserDefaults::setStandard(nullptr);
    }

    static void clearItems()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, AuthStore::refreshKey);
    }

    AuthStore &makeStore()
    {
        store = std::make_unique<AuthStore>(
            config, nullptr,
            [this](QString key) {
                ++reads;
                return Keychain::read(std::move(key));
            },
            [this](std::optional<QString> value, QString key) {
                ++writes;
                if (failingWrites > 0) {
                    --failingWrites;
                    return failedWrite();
                }
                return Keychain::set(std::move(value), std::move(key));
            },
            AuthStore::OpenVerificationURL{}, &clock);
        return *store;
    }

    std::optional<QString> saved()
    {
        const auto result = runCoro(Keychain::read(AuthStore::refreshKey));
        EXPECT_FALSE(result.isUnavailable());
        return result.isValue() ? std::optional<QString>(result.text()) : std::nullopt;
    }

    void save(const QString &refreshToken) { ASSERT_TRUE(runCoro(Keychain::set(refreshToken, AuthStore::refreshKey))); }

    // A refresh route that answers with numbered tokens.
    void answerRefresh(double lifetime = 3600, bool withEmail = true, bool held = false)
    {
        server.route("POST", QString::fromLatin1(refreshPath), [this, lifetime, withEmail, held](const StubRequest &) {
            ++refreshes;
            Json body{{"accessToken", "at-" + std::to_string(refreshes)},
                      {"refreshToken", "rt-" + std::to_string(refreshes)},
                      {"expiresInSeconds", lifetime}};
            if (withEmail)
                body["email"] = "user" + std::to_string(refreshes) + "@example.com";
            StubReply reply = StubReply::json(body);
            if (held)
                reply.held();
            return reply;
        });
    }

    std::shared_ptr<Outcome> startToken()
    {
        auto out = std::make_shared<Outcome>();
        detach(watch(store->accessToken(), out), "test", "accessToken");
        return out;
    }

    std::shared_ptr<Outcome> startCompletion(const AuthStore::Pairing &pairing, std::stop_token token = {})
    {
        auto out = std::make_shared<Outcome>();
        detach(watchVoid(store->completePairing(pairing, token), out), "test", "completePairing");
        return out;
    }

    // Moves the clock in quarter seconds while the operations sleep on it, and lets the network run
    // while they wait for it, until `done` holds.
    bool advanceUntil(const std::function<bool()> &done, double limitSeconds)
    {
        QElapsedTimer real;
        real.start();
        double moved = 0;
        while (!done()) {
            if (real.elapsed() > 10'000)
                return false;
            if (clock.sleepers() > 0) {
                if (moved >= limitSeconds)
                    return false;
                clock.advance(0.25);
                moved += 0.25;
            } else {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        return true;
    }

    // A start route with the given approval address and interval.
    void answerStart(const QString &address, double interval = 2, double window = 600)
    {
        server.route("POST", QString::fromLatin1(startPath), StubReply::json(Json{{"pairingCode", "WXYZ-1234"},
                                                                                 {"deviceCode", deviceCode.toStdString()},
                                                                                 {"verificationUrl", address.toStdString()},
                                                                                 {"intervalSeconds", interval},
                                                                                 {"expiresInSeconds", window}}));
    }

    // Check replies in order, one per check request (the last one repeats).
    void answerChecks(QList<StubReply> replies)
    {
        auto queue = std::make_shared<QList<StubReply>>(std::move(replies));
        const auto next = [queue](const StubRequest &) { return queue->size() > 1 ? queue->takeFirst() : queue->first(); };
        server.route("POST", QString::fromLatin1(pollPath), next);
        server.route("POST", QString::fromLatin1(redeemPath), next);
    }

    static StubReply status(const char *text) { return StubReply::json(Json{{"status", text}}); }
    static StubReply approved(std::optional<double> lifetime = 1800)
    {
        Json body{{"status", "approved"}, {"accessToken", "at-new"}, {"refreshToken", "rt-new"}, {"email", "new@example.com"}};
        if (lifetime)
            body["expiresInSeconds"] = *lifetime;
        return StubReply::json(body);
    }

    int checkCount() const
    {
        return int(server.requestsTo("POST", pollPath).size() + server.requestsTo("POST", redeemPath).size());
    }

    StubServer server;
    ManualClock clock;
    AppConfig config;
    std::unique_ptr<AuthStore> store;
    QList<QUrl> opened;
    int reads = 0;
    int writes = 0;
    int failingWrites = 0;
    int refreshes = 0;
};

} // namespace

// ---- session and tokens ----

TEST_F(AuthStoreTest, SavedSessionRestoresWithOneRefresh)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh();
    AuthStore &auth = makeStore();
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::restored);
    const auto sent = server.requestsTo("POST", refreshPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json(), Json({{"refreshToken", "rt-saved"}}));
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
    EXPECT_FALSE(sent[0].hasHeader("x-hkw-dev-user"));
    EXPECT_EQ(auth.email(), QStringLiteral("user1@example.com"));
    // The new refresh token is saved, and the token is handed out without another request.
    EXPECT_EQ(saved(), QStringLiteral("rt-1"));
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 1);
}

TEST_F(AuthStoreTest, NothingSavedMeansSignedOutWithoutRequests)
{
    AuthStore &auth = makeStore();
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::signedOut);
    const auto token = startToken();
    ASSERT_TRUE(spinUntil([&] { return token->done; }));
    ASSERT_TRUE(apiError(token->error));
    EXPECT_EQ(apiError(token->error)->kind(), ApiError::Kind::notSignedIn);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AuthStoreTest, TenConcurrentCallersShareOneRefresh)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh(3600, true, /*held=*/true);
    makeStore();
    QList<std::shared_ptr<Outcome>> callers;
    for (int i = 0; i < 10; ++i)
        callers.append(startToken());
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    spin(50);
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return std::all_of(callers.begin(), callers.end(), [](const auto &c) { return c->done; }); }));
    for (const auto &caller : callers) {
        EXPECT_FALSE(caller->error);
        EXPECT_EQ(caller->token, QStringLiteral("at-1"));
    }
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 1);
    EXPECT_EQ(saved(), QStringLiteral("rt-1"));

    // Once the session expires, ten callers again share one refresh, of the session's own token.
    clock.advance(3600);
    callers.clear();
    for (int i = 0; i < 10; ++i)
        callers.append(startToken());
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    spin(50);
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return std::all_of(callers.begin(), callers.end(), [](const auto &c) { return c->done; }); }));
    for (const auto &caller : callers)
        EXPECT_EQ(caller->token, QStringLiteral("at-2"));
    const auto sent = server.requestsTo("POST", refreshPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].json(), Json({{"refreshToken", "rt-1"}}));
    EXPECT_EQ(saved(), QStringLiteral("rt-2"));
}

TEST_F(AuthStoreTest, SessionIsRefreshedWithSixtySecondsLeft)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh(120);
    AuthStore &auth = makeStore();
    ASSERT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    clock.advance(59.5); // 60.5 s left
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(refreshes, 1);
    clock.advance(0.5); // exactly 60 s left
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-2"));
    const auto sent = server.requestsTo("POST", refreshPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].json(), Json({{"refreshToken", "rt-1"}}));
}

TEST_F(AuthStoreTest, RefreshWithoutEmailKeepsTheSessionsEmail)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh(30);
    AuthStore &auth = makeStore();
    runCoro(auth.accessToken());
    EXPECT_EQ(auth.email(), QStringLiteral("user1@example.com"));
    answerRefresh(30, /*withEmail=*/false);
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-2"));
    EXPECT_EQ(auth.email(), QStringLiteral("user1@example.com"));
}

TEST_F(AuthStoreTest, SignOutDuringRefreshLeavesNothingSaved)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh(3600, true, /*held=*/true);
    AuthStore &auth = makeStore();
    const auto first = startToken();
    const auto second = startToken();
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    runCoro(auth.signOut());
    EXPECT_EQ(auth.sessionGeneration(), 1u);
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_TRUE(failedWith<CancelledError>(first->error));
    EXPECT_TRUE(failedWith<CancelledError>(second->error));
    spin(100);
    EXPECT_FALSE(auth.current());
    EXPECT_FALSE(auth.isRefreshing());
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::signedOut);
}

TEST_F(AuthStoreTest, SignOutRacingARefreshLeavesNothingSaved)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh();
    AuthStore &auth = makeStore();
    // Whichever takes its turn first, the session ends signed out and nothing stays saved.
    const auto signingOut = std::make_shared<Outcome>();
    const auto token = startToken();
    ASSERT_TRUE(server.waitForRequests(1));
    detach(watchVoid(auth.signOut(), signingOut), "test", "signOut");
    ASSERT_TRUE(spinUntil([&] { return token->done && signingOut->done; }));
    EXPECT_FALSE(signingOut->error);
    spin(50);
    EXPECT_FALSE(auth.current());
    EXPECT_EQ(saved(), std::nullopt);
}

// A refreshed session whose refresh token cannot be saved keeps working: the old refresh token is
// spent, so its token is handed out while the save is retried, and no second refresh is sent. A restore
// (the retry of saved access) saves it at once.
TEST_F(AuthStoreTest, FailedSaveIsRetriedWithoutASecondRefresh)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh();
    AuthStore &auth = makeStore();
    int unsavedSignals = 0, savedSignals = 0;
    QObject::connect(&auth, &AuthStore::sessionUnsaved, [&] { ++unsavedSignals; });
    QObject::connect(&auth, &AuthStore::sessionSaved, [&] { ++savedSignals; });
    failingWrites = 1;
    const auto first = startToken();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_FALSE(first->error);
    EXPECT_EQ(first->token, QStringLiteral("at-1"));
    EXPECT_EQ(unsavedSignals, 1);
    ASSERT_TRUE(auth.current());
    EXPECT_TRUE(auth.currentNeedsPersistence());
    EXPECT_EQ(saved(), QStringLiteral("rt-saved"));

    // Meanwhile the token is handed out without waiting for protected storage.
    const int writesBefore = writes;
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(writes, writesBefore);

    // A restore tries the save at once: still failing, the session is restored all the same.
    failingWrites = 1;
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::restored);
    EXPECT_EQ(unsavedSignals, 2);
    EXPECT_TRUE(auth.currentNeedsPersistence());
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::restored);
    EXPECT_FALSE(auth.currentNeedsPersistence());
    EXPECT_EQ(saved(), QStringLiteral("rt-1"));
    EXPECT_EQ(savedSignals, 1);
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 1);
}

// A rotated refresh token that could not be saved is kept in memory and saved by itself once protected
// storage works again, with growing pauses, so that quitting afterwards does not lose it. A sign-out
// ends the attempts.
TEST_F(AuthStoreTest, AnUnsavedRotatedTokenIsSavedByItselfOnceStorageWorksAgain)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh();
    AuthStore &auth = makeStore();
    int savedSignals = 0;
    QObject::connect(&auth, &AuthStore::sessionSaved, [&] { ++savedSignals; });
    failingWrites = 3; // the refresh's own save and the first two saves afterwards
    const auto first = startToken();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->token, QStringLiteral("at-1"));
    EXPECT_EQ(saved(), QStringLiteral("rt-saved"));

    ASSERT_TRUE(advanceUntil([&] { return savedSignals == 1; }, 2 + 4 + 8));
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(saved(), QStringLiteral("rt-1"));
    EXPECT_FALSE(auth.currentNeedsPersistence());
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 1);

    // Signed out while the save keeps failing: nothing is saved later.
    clock.advance(3600);
    failingWrites = 1;
    const auto second = startToken();
    ASSERT_TRUE(spinUntil([&] { return second->done; }));
    EXPECT_EQ(second->token, QStringLiteral("at-2"));
    EXPECT_TRUE(auth.currentNeedsPersistence());
    runCoro(auth.signOut());
    const int writesAtSignOut = writes;
    clock.advance(120);
    spin(50);
    EXPECT_EQ(writes, writesAtSignOut);
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(savedSignals, 1);
}

TEST_F(AuthStoreTest, RejectedRefreshKeepsTheSavedTokenAndTriesAgainNextTime)
{
    save(QStringLiteral("rt-saved"));
    server.route("POST", QString::fromLatin1(refreshPath),
                 StubReply::json(Json{{"message", "Session expired. Sign in again."}}, 401));
    AuthStore &auth = makeStore();
    const auto first = startToken();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    const auto error = apiError(first->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ApiError::Kind::http);
    EXPECT_EQ(error->status(), 401);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Session expired. Sign in again."));
    EXPECT_FALSE(auth.isRefreshing());
    EXPECT_EQ(saved(), QStringLiteral("rt-saved"));
    answerRefresh();
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 2);
}

TEST_F(AuthStoreTest, UnreadableRepliesAndUnreachableServer)
{
    save(QStringLiteral("rt-saved"));
    server.route("POST", QString::fromLatin1(refreshPath), StubReply::text(200, "<html>"));
    AuthStore &auth = makeStore();
    EXPECT_THROW(runCoro(auth.accessToken()), DecodeError);
    server.route("POST", QString::fromLatin1(refreshPath), StubReply::json(Json{{"accessToken", "a"}, {"refreshToken", "r"}}));
    EXPECT_THROW(runCoro(auth.accessToken()), DecodeError);
    server.route("POST", QString::fromLatin1(refreshPath), StubReply::text(502, "Bad gateway"));
    try {
        runCoro(auth.accessToken());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 502);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The server returned 502. Try again or check your connection."));
    }

    // Nothing listens on the base address any more.
    config.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    AuthStore &unreachable = makeStore();
    try {
        runCoro(unreachable.accessToken());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::network);
    }
    EXPECT_EQ(saved(), QStringLiteral("rt-saved"));
}

TEST_F(AuthStoreTest, BaseAddressPathStaysInFront)
{
    save(QStringLiteral("rt-saved"));
    server.route("POST", QStringLiteral("/api/v1/auth/desktop/refresh"),
                 StubReply::json(Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresInSeconds", 3600}}));
    config.apiBaseURL = QUrl(server.url().toString() + QStringLiteral("/api"));
    AuthStore &auth = makeStore();
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("a"));
    EXPECT_EQ(server.lastRequest().path, "/api/v1/auth/desktop/refresh");
}

TEST_F(AuthStoreTest, RefreshTokenIsNeverSentInTheClearToAnotherComputer)
{
    save(QStringLiteral("rt-saved"));
    config.apiBaseURL = QUrl(QStringLiteral("http://accounts.example.com"));
    AuthStore &auth = makeStore();
    try {
        runCoro(auth.accessToken());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::transport);
    }
}

TEST_F(AuthStoreTest, DevelopmentUserNeedsNeitherNetworkNorStorage)
{
    config.devUserSub = QStringLiteral("dev-user");
    AuthStore &auth = makeStore();
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("qzm"));
    EXPECT_EQ(runCoro(auth.restore()), AuthStore::RestoreResult::restored);
    EXPECT_EQ(reads + writes, 0);
    EXPECT_EQ(server.requestCount(), 0);
    // The placeholder is a setting.
    config.devAccessToken = QStringLiteral("local-dev");
    EXPECT_EQ(runCoro(makeStore().accessToken()), QStringLiteral("local-dev"));
    // Sign-out deletes the saved key all the same.
    save(QStringLiteral("rt-saved"));
    runCoro(store->signOut());
    EXPECT_EQ(saved(), std::nullopt);
}

TEST_F(AuthStoreTest, FailedDeletionAtSignOutChangesNothing)
{
    save(QStringLiteral("rt-saved"));
    answerRefresh();
    AuthStore &auth = makeStore();
    runCoro(auth.accessToken());
    failingWrites = 1;
    EXPECT_THROW(runCoro(auth.signOut()), ProtectedStorageError);
    EXPECT_EQ(auth.sessionGeneration(), 0u);
    EXPECT_TRUE(auth.current());
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-1"));
    EXPECT_EQ(saved(), QStringLiteral("rt-1"));
}

// ---- sign-in by browser approval ----

TEST_F(AuthStoreTest, SignInRoadThroughTheLoopbackListener)
{
    SignInRoutes routes(&server);
    routes.intervalSeconds = 5;
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());

    const auto started = server.requestsTo("POST", startPath);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].json(), Json({{"surfaceId", SurfaceIdentity::current().toStdString()}}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], pairing.verificationURL);
    EXPECT_TRUE(pairing.verificationURL.fragment().startsWith(QStringLiteral("port=")));
    EXPECT_EQ(pairing.deviceCode, routes.lastDeviceCode());
    EXPECT_EQ(pairing.interval, 5);
    EXPECT_EQ(double(pairing.expiresAt.toMSecsSinceEpoch()) / 1000.0, clock.now() + 600);
    ASSERT_TRUE(pairing.loopback);

    const auto completion = startCompletion(pairing);
    clock.advance(1.0);
    // The user approves; the approval page hands the ticket to the listener.
    const QString ticket = routes.approve(pairing.deviceCode, QStringLiteral("me@example.com"));
    EXPECT_EQ(browserSendsTicket(pairing.verificationURL, ticket.toLatin1()), "HTTP/1.1 200 OK");
    // The ticket ends the wait at the end of the current tick, well before the interval is over.
    clock.advance(0.25);
    ASSERT_TRUE(spinUntil([&] { return completion->done; }));
    EXPECT_FALSE(completion->error);
    EXPECT_TRUE(server.requestsTo("POST", pollPath).isEmpty());
    const auto redeemed = server.requestsTo("POST", redeemPath);
    ASSERT_EQ(redeemed.size(), 1);
    EXPECT_EQ(redeemed[0].json(), Json({{"deviceCode", pairing.deviceCode.toStdString()}, {"ticket", ticket.toStdString()}}));

    EXPECT_EQ(auth.email(), QStringLiteral("me@example.com"));
    EXPECT_FALSE(auth.currentNeedsPersistence());
    EXPECT_EQ(saved(), auth.current()->refreshToken);
    EXPECT_FALSE(pairing.loopback->isListening());
    EXPECT_EQ(browserSendsTicket(pairing.verificationURL, ticket.toLatin1()), "<refused>");
    // The saved session is the one a restart restores.
    EXPECT_EQ(runCoro(auth.accessToken()), auth.current()->accessToken);
}

TEST_F(AuthStoreTest, PollRoadWaitsOnTheClockThroughBusyReplies)
{
    answerStart(server.url().toString() + QStringLiteral("/approve#code=WXYZ"), 2);
    answerChecks({status("pending"), StubReply::json(Json{{"message", "Slow down."}}, 429),
                  StubReply::json(Json{{"message", "Busy."}}, 503), approved(std::nullopt)});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    EXPECT_TRUE(pairing.verificationURL.fragment().startsWith(QStringLiteral("code=WXYZ&port=")));
    const double began = clock.uptime();
    const auto completion = startCompletion(pairing);

    // The first check comes one full interval later.
    clock.advance(1.75);
    spin(50);
    EXPECT_EQ(checkCount(), 0);
    clock.advance(0.25);
    ASSERT_TRUE(spinUntil([&] { return checkCount() == 1; }));
    EXPECT_EQ(server.lastRequest().json(), Json({{"deviceCode", deviceCode.toStdString()}}));

    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 120));
    EXPECT_FALSE(completion->error);
    EXPECT_EQ(checkCount(), 4);
    EXPECT_TRUE(server.requestsTo("POST", redeemPath).isEmpty());
    // pending, then 429 (60 s), then 503 (5 s): four intervals and both waits.
    EXPECT_TRUE(clock.requestedSleeps().contains(60.0));
    EXPECT_TRUE(clock.requestedSleeps().contains(5.0));
    EXPECT_NEAR(clock.uptime() - began, 4 * 2 + 60 + 5, 0.3);
    // Without "expiresInSeconds" the session lasts an hour.
    EXPECT_EQ(double(auth.current()->expiresAt.toMSecsSinceEpoch()) / 1000.0, clock.now() + 3600);
    EXPECT_EQ(saved(), QStringLiteral("rt-new"));
    EXPECT_FALSE(pairing.loopback->isListening());
}

TEST_F(AuthStoreTest, EveryApprovalStatus)
{
    struct Case
    {
        const char *name;
        StubReply reply;
        const char *error; // empty: approved
    };
    const QList<Case> cases{
        {"approved", approved(), ""},
        {"denied", status("denied"), "The request was declined in the browser."},
        {"expired", status("expired"), "The approval code expired. Try connecting again."},
        {"unknown", status("Approved"), "The server returned an invalid approval status."},
        {"incomplete", StubReply::json(Json{{"status", "approved"}, {"accessToken", "a"}}), "The approval came back incomplete."},
    };
    answerStart(server.url().toString() + QStringLiteral("/approve"), 1);
    for (const Case &c : cases) {
        answerChecks({c.reply});
        AuthStore &auth = makeStore();
        const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
        const auto completion = startCompletion(pairing);
        ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 5)) << c.name;
        EXPECT_FALSE(pairing.loopback->isListening()) << c.name;
        if (!*c.error) {
            EXPECT_FALSE(completion->error) << c.name;
            EXPECT_EQ(auth.current()->accessToken, QStringLiteral("at-new"));
            EXPECT_EQ(double(auth.current()->expiresAt.toMSecsSinceEpoch()) / 1000.0, clock.now() + 1800);
            continue;
        }
        const auto error = apiError(completion->error);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), ApiError::Kind::transport) << c.name;
        EXPECT_EQ(error->errorDescription(), QString::fromLatin1(c.error)) << c.name;
        EXPECT_FALSE(auth.current()) << c.name;
    }
}

TEST_F(AuthStoreTest, OtherCheckFailuresAreThrownUnchanged)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 1);
    answerChecks({StubReply::json(Json{{"message", "Unknown device."}}, 400)});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    const auto completion = startCompletion(pairing);
    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 5));
    const auto error = apiError(completion->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 400);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Unknown device."));
    EXPECT_FALSE(pairing.loopback->isListening());
}

TEST_F(AuthStoreTest, RedeemAnsweredPendingIsFollowedByPolls)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 1);
    answerChecks({status("pending"), status("pending"), approved()});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    EXPECT_EQ(browserSendsTicket(pairing.verificationURL, ticket43), "HTTP/1.1 200 OK");
    const auto completion = startCompletion(pairing);
    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 10));
    EXPECT_FALSE(completion->error);
    const auto sent = server.requests();
    QList<QByteArray> paths;
    for (const auto &request : sent)
        paths.append(request.path);
    EXPECT_EQ(paths, (QList<QByteArray>{startPath, redeemPath, pollPath, pollPath}));
}

TEST_F(AuthStoreTest, BusyRepliesUntilTheWindowRunsOut)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 1, 150);
    answerChecks({StubReply::json(Json{{"message", "Slow down."}}, 429)});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    const auto completion = startCompletion(pairing);
    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 200));
    // Cycles begin at 0, 61 and 122 s; the one at 183 s is past the window.
    EXPECT_EQ(checkCount(), 3);
    const auto error = apiError(completion->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("The approval code expired. Try connecting again."));
    EXPECT_FALSE(pairing.loopback->isListening());
}

TEST_F(AuthStoreTest, CycleBegunJustBeforeTheWindowEndsStillChecks)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 2, 1);
    answerChecks({status("pending")});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    const auto completion = startCompletion(pairing);
    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 10));
    EXPECT_EQ(checkCount(), 1);
    ASSERT_TRUE(apiError(completion->error));
    EXPECT_EQ(apiError(completion->error)->errorDescription(), QStringLiteral("The approval code expired. Try connecting again."));
}

TEST_F(AuthStoreTest, UnusableApprovalLinkOpensNothing)
{
    const QStringList addresses{QStringLiteral("http://example.com/approve"), QStringLiteral("https://user@example.com/approve"),
                                QStringLiteral("javascript:alert(1)")};
    for (const QString &address : addresses) {
        answerStart(address);
        AuthStore &auth = makeStore();
        try {
            runCoro(auth.beginPairing());
            ADD_FAILURE() << address.toStdString();
        } catch (const ApiError &error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("The server sent an unusable approval link."));
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    answerStart(server.url().toString() + QStringLiteral("/approve"), 0.5);
    EXPECT_THROW(runCoro(makeStore().beginPairing()), ApiError);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AuthStoreTest, ListenerStopsWhenTheSignInIsCancelledReplacedOrDropped)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 2);
    answerChecks({status("pending")});
    AuthStore &auth = makeStore();

    // Cancelled while waiting for approval.
    std::stop_source cancel;
    const AuthStore::Pairing first = runCoro(auth.beginPairing());
    const auto completion = startCompletion(first, cancel.get_token());
    clock.advance(0.5);
    cancel.request_stop();
    ASSERT_TRUE(spinUntil([&] { return completion->done; }));
    EXPECT_TRUE(failedWith<CancelledError>(completion->error));
    EXPECT_FALSE(first.loopback->isListening());

    // Replaced by a newer sign-in before its wait began.
    const AuthStore::Pairing second = runCoro(auth.beginPairing());
    ASSERT_TRUE(second.loopback->isListening());
    AuthStore::Pairing third = runCoro(auth.beginPairing());
    EXPECT_FALSE(second.loopback->isListening());
    EXPECT_TRUE(third.loopback->isListening());
    EXPECT_EQ(browserSendsTicket(second.verificationURL, ticket43), "<refused>");

    // Given up on without ever waiting: the listener goes with the pairing.
    EXPECT_EQ(browserSendsTicket(third.verificationURL, ticket43), "HTTP/1.1 200 OK");
    third.loopback.reset();
    EXPECT_EQ(browserSendsTicket(third.verificationURL, ticket43), "<refused>");
}

TEST_F(AuthStoreTest, ApprovedButUnsavedSessionIsHandedOutAndSavedByItself)
{
    answerStart(server.url().toString() + QStringLiteral("/approve"), 1);
    answerChecks({approved()});
    AuthStore &auth = makeStore();
    const AuthStore::Pairing pairing = runCoro(auth.beginPairing());
    failingWrites = 1;
    const auto completion = startCompletion(pairing);
    ASSERT_TRUE(advanceUntil([&] { return completion->done; }, 5));
    EXPECT_TRUE(failedWith<ProtectedStorageError>(completion->error));
    EXPECT_TRUE(auth.currentNeedsPersistence());
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(runCoro(auth.accessToken()), QStringLiteral("at-new"));
    ASSERT_TRUE(advanceUntil([&] { return !auth.currentNeedsPersistence(); }, 2));
    EXPECT_EQ(saved(), QStringLiteral("rt-new"));
    EXPECT_EQ(server.requestsTo("POST", refreshPath).size(), 0);
}
