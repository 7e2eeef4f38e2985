// Sign-in and sign-out on the model with the program's real protected store: the storage helper over
// the session's Secret Service.

#include "IntakeFixture.h"

#include "Keyring.h"

#include "account/AuthStore.h"
#include "account/Keychain.h"
#include "account/StorageHelperInstaller.h"
#include "alerts/OverlayController.h"
#include "app/AccountController.h"
#include "app/SessionController.h"
#include "platform/SecretServiceWatch.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"


#include "SignInRoutes.h"

using namespace intake;

namespace {

class AccountKeyringTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
        clearItems();
        {
            std::lock_guard guard(Keychain::storage().lock);
            Keychain::storage().store.unblock();
        }
        Workspace::setOpener([this](const QUrl &url) { return browser.open(url); });
    }
    void TearDown() override
    {
        if (Keyring::isDefaultLocked())
            Keyring::unlockDefault();
        IntakeTest::TearDown();
        Workspace::setOpener(nullptr);
        clearItems();
    }
    static void clearItems()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, AuthStore::refreshKey);
    }
    static std::optional<QString> saved(const QString &key)
    {
        const auto result = runCoro(Keychain::read(key));
        EXPECT_FALSE(result.isUnavailable());
        return result.isValue() ? std::optional<QString>(result.text()) : std::nullopt;
    }

    SignInRoutes routes{&server};
    StandInBrowser browser;
};

} // namespace

TEST_F(AccountKeyringTest, SignInSavesTheSessionAndSignOutRemovesTheKeysThenTheSession)
{
    server.route("GET", QStringLiteral("/v1/secrets"),
                 StubReply::json(Json::array({Json{{"id", "k1"}, {"name", "KEY"}, {"hint", "…12"}, {"createdAt", "2026-12-01T10:00:00Z"}}})));
    // The program's own protected store: no stand-ins for reading and writing.
    make(true, [](AppModel::Dependencies &deps) {
        deps.readSaved = {};
        deps.writeSaved = {};
    }, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }, 20000))
        << model->session().connection().text.toStdString();

    model->session().signIn();
    ASSERT_TRUE(spinUntil([&] { return browser.handedOver == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        manualClock.advance(0.25);
        return model->session().connection() == SessionController::Connection::listening() && model->account().secrets().size() == 1;
    }, 20000)) << model->session().connection().text.toStdString();
    ASSERT_TRUE(saved(AuthStore::refreshKey));
    ASSERT_TRUE(runCoro(Keychain::set(QStringLiteral("local copy"), QStringLiteral("secret:k1"))));

    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }, 20000))
        << model->session().connection().text.toStdString();
    EXPECT_EQ(saved(QStringLiteral("secret:k1")), std::nullopt);
    EXPECT_EQ(saved(AuthStore::refreshKey), std::nullopt);
    EXPECT_TRUE(model->account().secrets().isEmpty());
}

TEST_F(AccountKeyringTest, TheDraftConversationSurvivesARestart)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"kind", "clarification"}, {"message", "Qual loja?"}}));
    const auto withRealStore = [](AppModel::Dependencies &deps) {
        deps.readSaved = {};
        deps.writeSaved = {};
    };
    make(true, withRealStore);
    startListening();
    ASSERT_TRUE(model->conversation().draftStorageReady());
    model->conversation().ask(QStringLiteral("avise vendas"));
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 2 && !model->conversation().isInterpreting(); }));
    const QList<ChatTurn> lines = model->conversation().transcript();
    ASSERT_TRUE(spinUntil([&] { return saved(QStringLiteral("draft:dev-user")).value_or(QString()).contains(QStringLiteral("Qual loja?")); },
                          20000));

    model.reset();
    make(true, withRealStore);
    startListening();
    EXPECT_EQ(model->conversation().transcript(), lines);
    EXPECT_EQ(model->conversation().contextAnchor(), 2);
}

// The keyring is locked when the session is renewed: the renewed session goes on in memory, so the stream
// reopens and an alert still shows its band beside the storage warning. Unlocking the keyring clears
// the warning without a click and saves the renewed session, which the next start restores.
TEST_F(AccountKeyringTest, ALockedKeyringKeepsTheStreamAndItsUnlockSavesTheRenewedSessionWithoutAClick)
{
    const auto withRealStore = [](AppModel::Dependencies &deps) {
        deps.readSaved = {};
        deps.writeSaved = {};
    };
    listWatchers(Json::array({watcher("r-sales")}));
    ASSERT_TRUE(runCoro(Keychain::set(routes.issueRefreshToken(), AuthStore::refreshKey)));
    make(true, withRealStore, true);
    startListening();
    ASSERT_TRUE(spinUntil([&] { return model->secretService().state() == SecretServiceWatch::State::unlocked; }));
    const std::optional<QString> savedBefore = saved(AuthStore::refreshKey);
    ASSERT_TRUE(savedBefore);

    ASSERT_TRUE(Keyring::lockDefault());
    manualClock.advance(routes.accessLifetime - 59); // the session now has less than a minute left
    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] {
        manualClock.advance(0.25);
        return server.streamCount() == 1 && model->session().protectedStorageError();
    }, 20000)) << model->session().connection().text.toStdString();
    EXPECT_EQ(model->session().protectedStorageError(), QStringLiteral("Saved data is unavailable. Allow access, then try again."));
    const QString id = newAlertId();
    server.pushEvent(QByteArray::fromStdString(alertFrame(id, QStringLiteral("r-sales")).dump()));
    ASSERT_TRUE(spinUntil([&] {
        const auto &current = model->overlay().presentations().current;
        return current && current->id == id;
    }));
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());

    // The clock stands still from here: the session store's own later saves do not run.
    ASSERT_TRUE(Keyring::unlockDefault());
    ASSERT_TRUE(spinUntil([&] { return !model->session().protectedStorageError() && !model->session().isRetryingSavedAccess(); }, 20000));
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; }))
        << model->session().connection().text.toStdString();
    const std::optional<QString> savedAfter = saved(AuthStore::refreshKey);
    EXPECT_TRUE(savedAfter);
    EXPECT_NE(savedAfter, savedBefore);

    // A restart restores the renewed session: the one saved before was spent by the renewal.
    model.reset();
    make(true, withRealStore, true);
    model->start();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }, 20000))
        << model->session().connection().text.toStdString();
}

// Saved data that another program of the user left in the protected item, which no retry can read. The
// window says so and offers to sign in again instead of a retry; signing in again keeps the item aside
// under another name, starts protected storage afresh and signs in, and the next start is signed in.
TEST_F(AccountKeyringTest, UnreadableSavedDataIsKeptAsideBySigningInAgain)
{
    const auto withRealStore = [](AppModel::Dependencies &deps) {
        deps.readSaved = {};
        deps.writeSaved = {};
    };
    QByteArray manyKeys = R"({"version":1,"values":{)";
    for (int i = 0; i < 1'500'000; ++i)
        manyKeys += "\"key" + QByteArray::number(i) + "\":\"v\",";
    manyKeys += R"("last":"v"},"migrated":[]})";
    const struct Case {
        const char *name;
        QByteArray stored;
    } cases[] = {
        {"not text", QByteArray("\xff\xfe garbage\x80", 11)},
        {"not JSON", "garbage"},
        {"a document of the wrong type", R"(["version",1])"},
        {"a value of the wrong type", R"({"version":1,"values":{"refreshToken":7},"migrated":["refreshToken"]})"},
        {"an unknown version", R"({"version":2,"values":{"refreshToken":"r"},"migrated":["refreshToken"]})"},
        {"deep nesting", QByteArray(100'000, '[') + QByteArray(100'000, ']')},
        {"a 20 MB token", R"({"version":1,"values":{"refreshToken":")" + QByteArray(20 * 1024 * 1024, 't')
                              + R"("},"migrated":["refreshToken"]})"},
        {"1.5 million keys", manyKeys},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, c.stored));
        UserDefaults::standard().setValue(QString::fromLatin1(Keychain::migratedKey), true);
        {
            std::lock_guard guard(Keychain::storage().lock);
            Keychain::storage().store.unblock();
        }
        make(true, withRealStore, true);
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError().has_value(); }, 30000))
            << model->session().connection().text.toStdString();
        EXPECT_EQ(model->session().protectedStorageError(),
                  QStringLiteral("Saved data cannot be read. Sign in again to start over; the unreadable data is kept in the keyring."));
        EXPECT_TRUE(model->session().protectedStorageUnreadable());
        EXPECT_EQ(Keyring::lookup(Keyring::helperService, Keyring::itemAccount), c.stored) << "nothing was overwritten";

        const int handedOver = browser.handedOver;
        const double setAsideAt = manualClock.now();
        model->session().signInAgain();
        ASSERT_TRUE(spinUntil([&] { return browser.handedOver == handedOver + 1; }, 20000))
            << model->session().connection().text.toStdString();
        ASSERT_TRUE(spinUntil([&] {
            manualClock.advance(0.25);
            return model->session().connection() == SessionController::Connection::listening();
        }, 20000)) << model->session().connection().text.toStdString();
        EXPECT_FALSE(model->session().protectedStorageError());
        EXPECT_TRUE(saved(AuthStore::refreshKey));

        // Kept, under the name of the moment it was set aside; the item in use is a new one.
        const QString aside = Keychain::setAsideAccount(QDateTime::fromMSecsSinceEpoch(qint64(setAsideAt * 1000), Qt::UTC));
        EXPECT_EQ(Keyring::lookup(Keyring::helperService, aside), c.stored) << aside.toStdString();
        Keyring::clear(Keyring::helperService, aside);
        EXPECT_EQ(Keyring::count(Keyring::helperService, Keyring::itemAccount), 1);

        model.reset();
        make(true, withRealStore, true);
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }, 20000))
            << model->session().connection().text.toStdString();
        model.reset();
        clearItems();
    }
}
