// Plans, usage, billing, export and deletion on the model, against the stub account server.
#include "IntakeFixture.h"

#include "app/AccountController.h"
#include "app/SessionController.h"
#include "platform/Workspace.h"

#include "Language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace intake;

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

// The model is built but not started: each request below is the operation's own.
class AccountTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        make();
        model->account().setExportFolder(folder.path());
        Workspace::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        IntakeTest::TearDown();
        Workspace::setOpener(nullptr);
    }

    int requests(const char *method, const char *path) { return int(server.requestsTo(method, path).size()); }

    QList<QUrl> opened;
    QTemporaryDir folder;
};

TEST_F(AccountTest, PlanRefreshKeepsWhatArrivedAndAsksForTheCatalogueUntilItHasOne)
{
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free")));
    server.route("GET", QStringLiteral("/v1/plans"), StubReply::text(500, R"({"message":"down"})"));
    runCoro(model->account().refreshPlan());
    ASSERT_TRUE(model->account().usage());
    EXPECT_EQ(model->account().usage()->plan, QStringLiteral("free"));
    EXPECT_FALSE(model->account().planCatalog());

    server.route("GET", QStringLiteral("/v1/plans"), StubReply::json(plansJson()));
    runCoro(model->account().refreshPlan());
    ASSERT_TRUE(model->account().planCatalog());
    EXPECT_EQ(model->account().planCatalog()->plans.size(), 2);
    EXPECT_EQ(requests("GET", "/v1/plans"), 2);

    // Catalogue held: only the usage is asked for; a failed usage keeps the old one.
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(503));
    runCoro(model->account().refreshPlan());
    EXPECT_EQ(requests("GET", "/v1/plans"), 2);
    EXPECT_EQ(model->account().usage()->plan, QStringLiteral("free"));

    // The session ended meanwhile: nothing is stored.
    server.route("GET", QStringLiteral("/v1/usage"), [this](const StubRequest &) {
        model->session().signOut();
        return StubReply::json(usageJson("pro"));
    });
    runCoro(model->account().refreshPlan());
    EXPECT_EQ(model->account().usage(), std::nullopt);
}

TEST_F(AccountTest, OpenPlansShowsTheSheetAndReloads)
{
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("pro")));
    server.route("GET", QStringLiteral("/v1/plans"), StubReply::json(plansJson()));
    model->account().openPlans();
    EXPECT_TRUE(model->account().showingPlans());
    ASSERT_TRUE(spinUntil([&] { return model->account().usage() && model->account().planCatalog(); }));
    model->account().openPlans();
    EXPECT_TRUE(model->account().showingPlans());
    EXPECT_TRUE(spinUntil([&] { return requests("GET", "/v1/usage") == 2; }));
    model->account().setShowingPlans(false);
    EXPECT_FALSE(model->account().showingPlans());
}

TEST_F(AccountTest, BillingOpensOnlyAnHttpsPageFromTheServer)
{
    const QString notYet = expected("O pagamento dos planos ainda não está disponível.", "Paying for plans is not available yet.");
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free", "https://billing.example/session/1")));
    model->account().openBilling();
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://billing.example/session/1")));
    EXPECT_FALSE(model->account().accountStatus());
    EXPECT_FALSE(model->account().usage()); // the reply is not stored

    const std::optional<const char *> refused[] = {std::nullopt, "", "not an address", "http://billing.example/x",
                                                   "javascript:alert(1)"};
    for (const auto &address : refused) {
        server.route("GET", QStringLiteral("/v1/usage"), StubReply::json(usageJson("free", address)));
        opened.clear();
        model->account().showAccountStatus(QString());
        model->account().openBilling();
        ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus() == notYet; })) << (address ? *address : "(none)");
        EXPECT_TRUE(opened.isEmpty());
    }

    // A network failure says the same, not the error.
    server.removeRoute("GET", QStringLiteral("/v1/usage"));
    server.route("GET", QStringLiteral("/v1/usage"), StubReply::text(500, R"({"message":"boom"})"));
    model->account().showAccountStatus(QString());
    model->account().openBilling();
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus() == notYet; }));
}

TEST_F(AccountTest, AccountMessagesLastEightSecondsAndReplaceEachOther)
{
    model->account().showAccountStatus(QStringLiteral("first"));
    manualClock.advance(3);
    model->account().showAccountStatus(QStringLiteral("second"));
    spin();
    manualClock.advance(5); // 8 s after the first: its timer must not clear the second
    spin();
    EXPECT_EQ(model->account().accountStatus(), QStringLiteral("second"));
    manualClock.advance(3);
    spin();
    EXPECT_FALSE(model->account().accountStatus());

    // A message whose owner is gone before its timer: nothing happens.
    model->account().showAccountStatus(QStringLiteral("last"));
    model.reset();
    spin();
    manualClock.advance(10);
    spin();
    EXPECT_EQ(manualClock.sleepers(), 0);
}

TEST_F(AccountTest, ExportWritesThePrivateFileAtomically)
{
    const QByteArray document = R"({"rules":[],"note":"é"})";
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200, document));
    const QString name = QStringLiteral("tollbeck-export-%1.json").arg(qint64(manualClock.now()));
    // A file of the same name is replaced.
    {
        QFile old(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    model->account().exportAccount();
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus().has_value(); }));
    EXPECT_EQ(model->account().accountStatus(), QStringLiteral("Seus dados foram salvos em ") + name + QStringLiteral("."));
    QFile file(QDir(folder.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), document);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(file.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{name}); // nothing left aside

    // An empty reply is an empty file, reported as saved.
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(200));
    manualClock.advance(1);
    model->account().exportAccount();
    const QString second = QStringLiteral("tollbeck-export-%1.json").arg(qint64(manualClock.now()));
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus()->contains(second); }));
    EXPECT_EQ(QFileInfo(QDir(folder.path()).filePath(second)).size(), 0);
}

TEST_F(AccountTest, ExportFailuresAreSaid)
{
    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::text(403, R"({"message":"Export is paused."})"));
    model->account().exportAccount();
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus().has_value(); }));
    EXPECT_EQ(*model->account().accountStatus(), ApiError::http(403, QStringLiteral("Export is paused.")).errorDescription());

    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::json(Json::object()));
    model->account().setExportFolder(folder.path() + QStringLiteral("/missing/deeper"));
    model->account().showAccountStatus(QString());
    model->account().exportAccount();
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus() && !model->account().accountStatus()->isEmpty(); }));
    EXPECT_FALSE(model->account().accountStatus()->startsWith(QStringLiteral("Seus dados")));
}

TEST_F(AccountTest, DeletionSignsOutOnlyWhenTheServerAgreed)
{
    startListening();
    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::text(409, R"({"message":"Cancel the subscription first."})"));
    model->account().deleteAccount();
    ASSERT_TRUE(spinUntil([&] { return model->account().accountStatus().has_value(); }));
    EXPECT_EQ(*model->account().accountStatus(), ApiError::http(409, QStringLiteral("Cancel the subscription first.")).errorDescription());
    EXPECT_EQ(model->session().connection(), SessionController::Connection::listening());
    ASSERT_EQ(requests("DELETE", "/v1/account"), 1);
    EXPECT_EQ(json::parse(server.requestsTo("DELETE", "/v1/account").first().body), (Json{{"confirm", "DELETE"}}));

    server.route("DELETE", QStringLiteral("/v1/account"), StubReply::json(Json::object()));
    model->account().showAccountStatus(QStringLiteral("Seus dados foram salvos em x.json."));
    model->account().deleteAccount();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    EXPECT_FALSE(model->account().accountStatus()); // cleared at once
}

} // namespace
