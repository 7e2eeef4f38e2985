// The real app model behind the views: state read through, account operations against the stub server.
#include "app/SessionController.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "account/ProtectedStorageError.h"
#include "app/AccountController.h"
#include "app/AppContentModel.h"
#include "app/SessionSource.h"
#include "app/WatcherListController.h"
#include "platform/Clock.h"
#include "ui/ContentView.h"
#include "ui/HeaderBar.h"
#include "ui/SignInPane.h"

#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Session final : SessionSource
{
    QCoro::Task<Restore> restore() override { co_return Restore::signedOut; }
    QCoro::Task<QString> accessToken() override { co_return QStringLiteral("tok"); }
    std::optional<QString> email() const override { return std::nullopt; }
};

QCoro::Task<ProtectedKeychainStore::ReadResult> readNothing(QString)
{
    co_return ProtectedKeychainStore::ReadResult::missing();
}

QCoro::Task<bool> writeNothing(std::optional<QString>, QString)
{
    co_return true;
}

// A signed-out model on the stub server and a clock of the test's.
AppModel::Dependencies dependencies(const StubServer &server, ManualClock &clock)
{
    AppModel::Dependencies deps;
    deps.clock = &clock;
    AppConfig config;
    config.apiBaseURL = server.url();
    deps.config = config;
    deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<Session>(); };
    deps.readSaved = [](QString key) { return readNothing(std::move(key)); };
    deps.writeSaved = [](std::optional<QString> value, QString key) { return writeNothing(std::move(value), std::move(key)); };
    deps.installStorageHelper = [] {};
    return deps;
}

TEST(AppContentModelTest, ViewsRunOnTheAppModel)
{
    MemoryDefaultsScope defaults;
    StubServer server;
    ManualClock clock;
    AppModel model(dependencies(server, clock));

    int signIns = 0;
    AppContentModel::Hooks hooks;
    hooks.signIn = [&] { ++signIns; };
    AppContentModel content(model, hooks);
    QTemporaryDir folder;
    model.account().setExportFolder(folder.path());

    // A fresh model is signed out: the sign-in pane shows, and its button reaches the hook.
    ContentView view(&content, clock);
    view.show();
    EXPECT_EQ(content.connection(), Connection::signedOut());
    EXPECT_TRUE(view.signInPane()->isVisible());
    QTest::mouseClick(view.signInPane()->signInButton(), Qt::LeftButton);
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(content.apiBaseURL(), server.url());

    // Plans and the export go through the model's own server client.
    server.route("GET", QStringLiteral("/v1/usage"),
                 StubReply::json(Json{{"plan", "pro"}, {"activeRules", 1}, {"billingAvailable", false}, {"limits", {{"activeRules", 5}}}}));
    server.route("GET", QStringLiteral("/v1/plans"), StubReply::json(Json{{"currency", "brl"}, {"plans", Json::array()}}));
    content.openPlans();
    EXPECT_TRUE(content.showingPlans());
    ASSERT_TRUE(spinUntil([&] { return content.usage().has_value(); }));
    EXPECT_EQ(content.usage()->plan, QStringLiteral("pro"));
    EXPECT_EQ(server.requestsTo("GET", "/v1/usage").first().header("authorization"), QByteArray("Bearer tok"));

    server.route("GET", QStringLiteral("/v1/account/export"), StubReply::json(Json{{"rules", Json::array()}}));
    content.exportAccount();
    ASSERT_TRUE(spinUntil([&] { return content.accountStatus().has_value(); }));
    EXPECT_TRUE(content.accountStatus()->startsWith(QStringLiteral("Seus dados foram salvos em tollbeck-export-")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(view.accountToast()->isVisible());

    // Signing out takes the account's usage and message with it: the next account never sees them.
    model.session().signOut();
    ASSERT_TRUE(spinUntil([&] { return content.connection() == Connection::signedOut(); }));
    EXPECT_EQ(content.usage(), std::nullopt);
    EXPECT_EQ(content.accountStatus(), std::nullopt);
}

TEST(AppContentModelTest, EscapeClosesWhatIsOpenBeforeTheKeyHandlerActs)
{
    MemoryDefaultsScope defaults;
    StubServer server;
    ManualClock clock;
    AppModel model(dependencies(server, clock));
    model.start();
    AppContentModel content(model);
    ContentView view(&content, clock);
    view.show();
    QApplication::setActiveWindow(&view);
    QSignalSpy collapsed(&model.watcherList(), &WatcherListController::collapseEditorsRequested);

    model.account().openPlans();
    ASSERT_TRUE(spinUntil([&] { return view.plansSheet() && view.plansSheet()->isVisible(); }));
    QTest::keyClick(view.plansSheet(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !view.plansSheet(); }));
    EXPECT_FALSE(model.account().showingPlans());
    EXPECT_EQ(collapsed.count(), 0);

    view.headerBar()->confirmDelete();
    QMessageBox *box = view.headerBar()->deleteConfirmation();
    ASSERT_TRUE(box && box->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !view.headerBar()->confirmingDelete(); }));
    EXPECT_EQ(collapsed.count(), 0);
    EXPECT_TRUE(server.requestsTo("DELETE", "/v1/account").isEmpty());

    // Nothing open: Escape is the program's key handler's.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(collapsed.count(), 1);
}

} // namespace
