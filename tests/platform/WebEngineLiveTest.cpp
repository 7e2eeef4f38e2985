// The web engine against Debian's chromium on the session's display, with pages of a loopback server.
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "support/StubServer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<QJsonValue> evaluate(DevToolsSession session, QString expression)
{
    const QString method = QStringLiteral("Runtime.evaluate");
    const QJsonObject params{{"expression", expression}, {"returnByValue", true}};
    const QJsonObject reply = co_await session.call(method, params);
    QJsonValue value = reply["result"].toObject()["value"];
    co_return value;
}

// Evaluates until the page answers `want` (pages load on their own time; a busy machine can take long).
bool pageAnswers(const DevToolsSession &session, const QString &expression, const QJsonValue &want)
{
    return spinUntil([&] { return runTask(evaluate(session, expression)) == want; }, 45000);
}

QCoro::Task<QJsonArray> cookies(WebEngine *engine)
{
    DevToolsConnection *connection = co_await engine->connection();
    const QString method = QStringLiteral("Storage.getCookies");
    const QJsonObject reply = co_await connection->call(method);
    QJsonArray list = reply["cookies"].toArray();
    co_return list;
}

struct WebEngineLive : ::testing::Test
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        site.route("GET", "/signin",
                   StubReply::text(200, "<title>Signed in</title><main>Welcome back</main>")
                       .withHeader("Content-Type", "text/html")
                       .withHeader("Set-Cookie", "sid=s3cret; Path=/; HttpOnly"));
    }

    QTemporaryDir profile;
    StubServer site;
};

TEST_F(WebEngineLive, StartsOnceOpensPagesWithoutAWindowAndKeepsTheirCookies)
{
    auto engine = std::make_unique<WebEngine>(WebEngine::Options{profile.path() + "/browser"});
    QSignalSpy started(engine.get(), &WebEngine::started);
    const WebEngine::Page page = runTask(engine->openPage(site.url().toString() + "/signin", false), 60000);
    ASSERT_TRUE(page.session.isValid());
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(pageAnswers(page.session, "document.title", QJsonValue("Signed in")));

    // A second page comes from the same browser.
    const qint64 pid = engine->processId();
    const WebEngine::Page second = runTask(engine->openPage("data:text/html,<title>two</title>", false), 30000);
    EXPECT_EQ(engine->processId(), pid);
    EXPECT_EQ(started.count(), 1);
    EXPECT_NE(second.session.id(), page.session.id());

    const QJsonArray jar = runTask(cookies(engine.get()));
    ASSERT_EQ(jar.size(), 1);
    EXPECT_EQ(jar[0].toObject()["name"].toString(), "sid");
    EXPECT_TRUE(jar[0].toObject()["httpOnly"].toBool());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(profile.path() + "/browser") & others);
}

TEST_F(WebEngineLive, ACrashedBrowserIsNoticedAndStartedAgain)
{
    auto engine = std::make_unique<WebEngine>(WebEngine::Options{profile.path() + "/browser"});
    const WebEngine::Page page = runTask(engine->openPage(site.url().toString() + "/signin", false), 60000);
    ASSERT_TRUE(pageAnswers(page.session, "document.title", QJsonValue("Signed in")));
    QSignalSpy stopped(engine.get(), &WebEngine::stopped);
    QSignalSpy started(engine.get(), &WebEngine::started);

    ::kill(pid_t(engine->processId()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return stopped.count() == 1; }, 10000));
    EXPECT_FALSE(engine->isRunning());
    // The old page's session answers no more: its commands fail instead of hanging.
    EXPECT_THROW(runTask(evaluate(page.session, "1")), DevToolsError);

    // Back by itself after its back-off, with the same profile.
    ASSERT_TRUE(spinUntil([&] { return started.count() == 1; }, 30000));
    EXPECT_TRUE(engine->isRunning());
    const WebEngine::Page again = runTask(engine->openPage(site.url().toString() + "/signin", false), 30000);
    EXPECT_TRUE(pageAnswers(again.session, "document.title", QJsonValue("Signed in")));
}

} // namespace
