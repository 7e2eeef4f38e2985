// Plans, usage, billing, export and deletion against the stub account server.
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/Language.h"

#include "account/AccountOperations.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

Json usageJson(const char *plan, std::optional<const char *> billingUrl = std::nullopt)
{
    Json j{{"plan", plan}, {"activeRules", 2}, {"billingAvailable", true}, {"limits", {{"activeRules", 3}}}};
    if (billingUrl)
        j["billingUrl"] = *billingUrl;
    return j;
}

Json plansJson()
{
    return Json{{"currency", "brl"},
                {"plans", Json::array({Json{{"plan", "free"}, {"name", "Grátis"}, {"limits", {{"activeRules", 3}}}},
                                       Json{{"plan", "pro"}, {"name", "Plus"}, {"limits", {{"activeRules", 20}}},
                                            {"prices", {{"month", 1990}, {"year", 19900}}}}})}};
}

class AccountOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        api = clientOf(server);
        AccountOperations::Hooks hooks;
        hooks.sessionGeneration = [this] { return generation; };
        hooks.signOut = [this] { ++signOuts; };
        ops = std::make_unique<AccountOperations>(*api, clock, hooks);
        ops->setExportFolder(folder.path());
        Workspace::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override { Workspace::setOpener(nullptr); }

    int requests(const char *method, const char *path) { return server.requestsTo(method, path).size(); }

    MemoryDefaultsScope defaults;
    StubServer server;
    ManualClock clock;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AccountOperations> ops;
    quint64 generation = 1;
    int signOuts = 0;
    QList<QUrl> opened;
    QTemporaryDir folder;
};

TEST_F(AccountOperationsTest, PlanRefreshKeepsWhatArrivedAndAsksForTheCatalogueUntilItHasOne)
{
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free")));
    server.route("GET", QStringLiteral("/v1/plans"), StubReply::text(500, R"({"message":"down"})"));
    runCoro(ops->refreshPlan());
    ASSERT_TRUE(ops->usage());
    EXPECT_EQ(ops->usage()->plan, QStringLiteral("free"));
    EXPECT_FALSE(ops->planCatalog());

    server.route("GET", QStringLiteral("/v1/plans"), StubReply::json(plansJson()));
    runCoro(ops->refreshPlan());
    ASSERT_TRUE(ops->planCatalog());
    EXPECT_EQ(ops->planCatalog()->plans.size(), 2);
    EXPECT_EQ(requests("GET", "/v1/plans"), 2);

    // Catalogue held: only the usage is asked for; a failed usage keeps the old one.
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(503));
    runCoro(ops->refreshPlan());
    EXPECT_EQ(requests("GET", "/v1/plans"), 2);
    EXPECT_EQ(ops->usage()->plan, QStringLiteral("free"));

    // The session changed meanwhile: nothing is stored.
    server.route("GET", QStringLiteral("/v1/usage"), [this](const StubRequest &) {
        ++generation;
        return StubReply::json(usageJson("pro"));
    });
    runCoro(ops->refreshPlan());
    EXPECT_EQ(ops->usage()->plan, QStringLiteral("free"));
}

TEST_F(AccountOperationsTest, OpenPlansShowsTheSheetAndReloads)
{
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("pro")));
    server.route("GET", QStringLiteral("/v1/plans"), StubReply::json(plansJson()));
    ops->openPlans();
    EXPECT_TRUE(ops->showingPlans());
    ASSERT_TRUE(spinUntil([&] { return ops->usage() && ops->planCatalog(); }));
    ops->openPlans();
    EXPECT_TRUE(ops->showingPlans());
    EXPECT_TRUE(spinUntil([&] { return requests("GET", "/v1/usage") == 2; }));
    ops->setShowingPlans(false);
    EXPECT_FALSE(ops->showingPlans());
}

TEST_F(AccountOperationsTest, BillingOpensOnlyAnHttpsPageFromTheServer)
{
    const QString notYet = expected("O pagamento dos planos ainda não está disponível.", "Paying for plans is not available yet.");
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free", "https://billing.example/session/1")));
    ops->openBilling();
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://billing.example/session/1")));
    EXPECT_FALSE(ops->accountStatus());
    EXPECT_FALSE(ops->usage()); // the reply is not stored

    const std::optional<const char *> refused[] = {std::nullopt, "", "not an address", "http://billing.example/x",
                                                   "javascript:alert(1)"};
    for (const auto &address : refused) {
        server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free", address)));
        opened.clear();
        ops->showAccountStatus(QString());
        ops->openBilling();
        ASSERT_TRUE(spinUntil([&] { return ops->accountStatus() == notYet; })) << (address ? *address : "(none)");
        EXPECT_TRUE(opened.isEmpty());
    }

    // A network failure says the same, not the error.
    server.removeRoute("GET", QStringLiteral("/v1/usage"));
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(500, R"({"message":"boom"})"));
    ops->showAccountStatus(QString());
    ops->openBilling();
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus() == notYet; }));
}

TEST_F(AccountOperationsTest, AccountMessagesLastEightSecondsAndReplaceEachOther)
{
    ops->showAccountStatus(QStringLiteral("first"));
    clock.advance(3);
    ops->showAccountStatus(QStringLiteral("second"));
    spin();
    clock.advance(5); // 8 s after the first: its timer must not clear the second
    spin();
    EXPECT_EQ(ops->accountStatus(), QStringLiteral("second"));
    clock.advance(3);
    spin();
    EXPECT_FALSE(ops->accountStatus());

    // A message whose owner is gone before its timer: nothing happens.
    ops->showAccountStatus(QStringLiteral("last"));
    ops.reset();
    spin();
    clock.advance(10);
    spin();
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST_F(AccountOperationsTest, ExportWritesThePrivateFileAtomically)
{
    const QByteArray document = R"({"rules":[],"note":"é"})";
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200, document));
    const QString name = QStringLiteral("tollbeck-export-%1.json").arg(qint64(clock.now()));
    // A file of the same name is replaced.
    {
        QFile old(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ops->exportAccount();
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus().has_value(); }));
    EXPECT_EQ(ops->accountStatus(), QStringLiteral("Seus dados foram salvos em ") + name + QStringLiteral("."));
    QFile file(QDir(folder.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), document);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(file.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{name}); // nothing left aside

    // An empty reply is an empty file, reported as saved.
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200));
    clock.advance(1);
    ops->exportAccount();
    const QString second = QStringLiteral("tollbeck-export-%1.json").arg(qint64(clock.now()));
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus()->contains(second); }));
    EXPECT_EQ(QFileInfo(QDir(folder.path()).filePath(second)).size(), 0);
}

TEST_F(AccountOperationsTest, ExportFailuresAreSaid)
{
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(403, R"({"message":"Export is paused."})"));
    ops->exportAccount();
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus().has_value(); }));
    EXPECT_EQ(*ops->accountStatus(), ApiError::http(403, QStringLiteral("Export is paused.")).errorDescription());

    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::json(Json::object()));
    ops->setExportFolder(folder.path() + QStringLiteral("/missing/deeper"));
    ops->showAccountStatus(QString());
    ops->exportAccount();
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus() && !ops->accountStatus()->isEmpty(); }));
    EXPECT_FALSE(ops->accountStatus()->startsWith(QStringLiteral("Seus dados")));
}

TEST_F(AccountOperationsTest, DeletionSignsOutOnlyWhenTheServerAgreed)
{
    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::text(409, R"({"message":"Cancel the subscription first."})"));
    ops->deleteAccount();
    ASSERT_TRUE(spinUntil([&] { return ops->accountStatus().has_value(); }));
    EXPECT_EQ(*ops->accountStatus(), ApiError::http(409, QStringLiteral("Cancel the subscription first.")).errorDescription());
    EXPECT_EQ(signOuts, 0);
    ASSERT_EQ(requests("DELETE", "/v1/account"), 1);
    EXPECT_EQ(json::parse(server.requestsTo("DELETE", "/v1/account").first().body), (Json{{"confirm", "DELETE"}}));

    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::json(Json::object()));
    ops->showAccountStatus(QStringLiteral("Seus dados foram salvos em x.json."));
    ops->deleteAccount();
    ASSERT_TRUE(spinUntil([&] { return signOuts == 1; }));
    EXPECT_FALSE(ops->accountStatus()); // cleared at once
}

} // namespace
