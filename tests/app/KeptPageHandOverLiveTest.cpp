// A kept page signed in inside the program, in Debian's chromium on the session's display, handed to the
// account server with its session. One loopback stub is both the site and the account server: the site's
// hosts are names under site.localhost (and other.localhost for another site), which chromium sends to
// the loopback without asking a resolver. The model's checks run on the test's clock; only the browser
// is waited for in real time.
#include "IntakeFixture.h"
#include "OverlayNotices.h"
#include "QtPrinters.h"
#include "WatcherFakes.h"

#include "app/KeptPagesAdapter.h"
#include "app/SessionController.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTab.h"
#include "platform/WebEngine.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace watchers {
namespace {

const QString word = QStringLiteral("Approved");
constexpr int hops = 8; // same-site pages between the sign-in and the kept page
const char *const notWhatYouWatch =
    "The server opened the page, but not what you watch on it. This site is watched from the Mac instead.";
const char *const noSignInKept = "This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in.";

QByteArray hostOf(const StubRequest &request)
{
    return request.header("host").split(':').first();
}

class KeptHandOverLive : public intake::IntakeTest
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        IntakeTest::SetUp();
        serveSite();
        tabStorage.setKey(QByteArray(32, 'k'));
        engine = std::make_unique<WebEngine>(WebEngine::Options{dir.path() + QStringLiteral("/browser")});
        pages = std::make_unique<KeptPages>(
            KeptPages::Services{engine.get(), &manualClock, defaults.defaults.get(), &tabStorage, [] { return false; }, {}});
        make(true, [this](AppModel::Dependencies &deps) {
            auto visits = std::make_unique<FakeSiteVisits>();
            local = visits.get();
            deps.siteVisits = std::move(visits);
            deps.keptPages = std::make_unique<KeptPagesAdapter>(*pages);
        });
        // The development server's watchers, with the health the test gives its kept-page watchers.
        server.route("GET", QStringLiteral("/v1/monitors"), [this](const StubRequest &) {
            Json listed = dev.monitors();
            for (Json &monitor : listed) {
                if (monitor["rule"]["source"].value("http", Json::object()).value("reader", "") != "kept_page")
                    continue;
                monitor["health"] = health.toStdString();
                if (healthMessage)
                    monitor["healthMessage"] = healthMessage->toStdString();
            }
            return StubReply::json(listed);
        });
        startListening();
    }

    void TearDown() override
    {
        IntakeTest::TearDown();
        pages.reset();
        engine.reset();
    }

    QString at(const QString &host, const QString &path = QString()) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(server.port()).arg(path);
    }
    QString hop(int n) const { return QStringLiteral("o%1.site.localhost").arg(n); }

    // The site: the kept address shows the word to a signed-in browser and sends anyone else to the sign-in
    // form; signing in sets the site's cookies and walks through another site's page and several pages of
    // this site, each of which writes its web storage.
    void serveSite()
    {
        const QByteArray remember = "<script>localStorage.setItem('seen', location.origin);"
                                    "sessionStorage.setItem('tab', location.host)</script>";
        server.route("GET", QStringLiteral("/sales"), [this, remember](const StubRequest &r) {
            const QByteArray cookie = r.header("cookie");
            const bool signedIn = std::any_of(sessions.cbegin(), sessions.cend(),
                                              [&](const QByteArray &s) { return cookie.contains("sid=" + s); });
            if (!signedIn)
                return StubReply::text(302).withHeader("Location", at("accounts.site.localhost", "/login").toUtf8());
            return StubReply::html("<main><h1>Sales</h1><p>Order " + QByteArray::number(order) + " Approved</p></main>" + remember);
        });
        server.route("GET", QStringLiteral("/login"), StubReply::html("<main><form method=post action=/login>"
                                                           "<input name=user><input type=password name=pass>"
                                                           "<button>Sign in</button></form></main>"
                                                           + remember));
        server.route("POST", QStringLiteral("/login"), [this](const StubRequest &) {
            const QByteArray session = "s" + QByteArray::number(++signIns);
            sessions.append(session);
            return StubReply::text(303)
                .withHeader("Set-Cookie", "sid=" + session + "; Domain=site.localhost; Path=/; HttpOnly; SameSite=Lax")
                .withHeader("Set-Cookie", "theme=dark; Domain=site.localhost; Path=/; Max-Age=86400")
                .withHeader("Location", afterSignIn.toUtf8());
        });
        server.route("GET", QStringLiteral("/hop"), [this, remember](const StubRequest &r) {
            const QByteArray host = hostOf(r);
            QString next = at(hop(1), QStringLiteral("/hop"));
            for (int n = 1; n < hops; ++n)
                if (host == hop(n).toUtf8())
                    next = at(hop(n + 1), QStringLiteral("/hop"));
            if (host == hop(hops).toUtf8())
                next = at(QStringLiteral("shop.site.localhost"), QStringLiteral("/sales"));
            StubReply reply = StubReply::html("<main><p>One moment</p><a id=next href='" + next.toUtf8() + "'>Next</a></main>" + remember);
            // Another site on the way sets a cookie of its own.
            if (host == "other.localhost")
                reply.withHeader("Set-Cookie", "tracker=1; Path=/; Max-Age=86400");
            return reply;
        });
    }

    QString keptAddress() const { return at(QStringLiteral("shop.site.localhost"), QStringLiteral("/sales")); }
    QString originOf(const QString &host) const { return at(host); }

    // Evaluates a script in the page's tab (in the program's own script world, which shares the page's DOM).
    QJsonValue evaluate(KeptPage *page, const QString &script)
    {
        if (!page->tab())
            return {};
        try {
            return runTask(page->tab()->evaluate(script));
        } catch (const DevToolsError &) {
            return {};
        }
    }

    // Passes of the kept pages' loop, 2 s apart on the test's clock, until `done`.
    bool passUntil(const std::function<bool()> &done, int passes = 40)
    {
        for (int i = 0; i < passes; ++i) {
            if (spinUntil(done, 500))
                return true;
            manualClock.advance(2);
        }
        return done();
    }

    // The page shows `host` and its web storage there has been recorded (2 s after the load).
    bool recordedAt(KeptPage *page, const QString &host)
    {
        return passUntil([&] {
            return page->current && page->current->host() == host && page->storage.contains(originOf(host));
        });
    }

    // Types the sign-in as the user would and sends it.
    void signIn(KeptPage *page)
    {
        ASSERT_TRUE(spinUntil([&] { return page->current && page->current->host() == "accounts.site.localhost"; }, 30000))
            << (page->current ? page->current->toString().toStdString() : "nothing shown");
        ASSERT_TRUE(recordedAt(page, QStringLiteral("accounts.site.localhost")));
        ASSERT_TRUE(spinUntil([&] { return evaluate(page, "!!document.querySelector('input[type=password]')") == true; }, 10000));
        evaluate(page, "document.querySelector('[name=user]').value = 'ana';"
                       "document.querySelector('[name=pass]').value = 'secret';"
                       "document.querySelector('button').click(); true");
    }

    // Presses "Next" on each page the sign-in walks through, once its storage is recorded.
    void walkThrough(KeptPage *page)
    {
        QStringList through{QStringLiteral("other.localhost")};
        for (int n = 1; n <= hops; ++n)
            through.append(hop(n));
        for (const QString &host : std::as_const(through)) {
            SCOPED_TRACE(host.toStdString());
            ASSERT_TRUE(recordedAt(page, host));
            ASSERT_EQ(evaluate(page, "document.getElementById('next').click(); true"), true);
        }
    }

    // Opens the kept address for the word, as a watcher request does, signs in and walks on until the
    // page is handed over (its session uploaded).
    KeptPage *handOver()
    {
        KeptPage *page = pages->openForRequest(QUrl(keptAddress()), word, QStringLiteral("Each approved order"), {});
        signIn(page);
        walkThrough(page);
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        EXPECT_TRUE(passUntil([&] { return !uploads().isEmpty() && pages->verifying.contains(page); }))
            << (page->handOverStatus ? page->handOverStatus->toStdString() : "");
        return page;
    }

    QList<StubRequest> uploads() const
    {
        QList<StubRequest> found;
        for (const StubRequest &request : server.requests())
            if (request.method == "PUT" && request.path.endsWith("/page-session"))
                found.append(request);
        return found;
    }

    // One look of the hand-over check: 4 s on the test's clock and the watcher reload it makes.
    void look()
    {
        const int before = monitorLoads();
        manualClock.advance(4);
        ASSERT_TRUE(spinUntil([&] { return monitorLoads() > before; }));
        spin(200);
    }

    QList<Alert> takeNotices() { return ::takeNotices(*model); }

    // A watcher of this computer for the word on the kept host, as the watcher request made it.
    QUuid localWatcher()
    {
        SiteVisitsService::Record record;
        record.id = QUuid::createUuid();
        record.request = SiteVisitRequest::word(word, QStringLiteral("shop.site.localhost"));
        local->list.append(record);
        return record.id;
    }

    QTemporaryDir dir;
    KeptTabStorage tabStorage{dir.path() + QStringLiteral("/KeptPages")};
    std::unique_ptr<WebEngine> engine;
    std::unique_ptr<KeptPages> pages;
    FakeSiteVisits *local = nullptr;

    QList<QByteArray> sessions; // sessions the site accepts
    int signIns = 0;
    int order = 1041;
    QString afterSignIn = at(QStringLiteral("other.localhost"), QStringLiteral("/hop"));
    QString health = QStringLiteral("pending");
    std::optional<QString> healthMessage;
};

TEST_F(KeptHandOverLive, ASignedInPageGoesToTheServerWithItsSiteSessionAndComesBackForANewSignInWhenThatEnds)
{
    const QUuid mine = localWatcher();
    KeptPage *page = handOver();
    ASSERT_TRUE(page);

    // What the account server received: a watcher of the kept address and word, then the page's session.
    const auto created = server.requestsTo("POST", "/v1/rules");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().json()["source"]["http"]["url"], keptAddress().toStdString());
    ASSERT_EQ(uploads().size(), 1);
    const Json session = uploads().first().json();
    const QString ruleId = QString::fromUtf8(uploads().first().path.split('/').at(3));

    // The site's cookies, the HttpOnly session one among them, and none of the other site.
    QMap<QString, Json> cookies;
    for (const Json &cookie : session["cookies"])
        cookies.insert(QString::fromStdString(cookie["name"].get<std::string>()), cookie);
    EXPECT_EQ(cookies.keys(), (QStringList{QStringLiteral("sid"), QStringLiteral("theme")}));
    EXPECT_EQ(cookies.value("sid")["value"], "s1");
    EXPECT_EQ(cookies.value("sid")["domain"], ".site.localhost");
    EXPECT_EQ(cookies.value("sid")["httpOnly"], true);
    EXPECT_EQ(cookies.value("sid")["sameSite"], "Lax");
    EXPECT_FALSE(cookies.value("sid").contains("expires"));
    EXPECT_EQ(cookies.value("theme")["httpOnly"], false);
    ASSERT_TRUE(cookies.value("theme").contains("expires"));
    EXPECT_GT(cookies.value("theme")["expires"].get<double>(), double(QDateTime::currentSecsSinceEpoch() + 86400 - 600));

    // Web storage of the first 8 of the site's 10 origins by their text; the other site's was recorded
    // on the way but stays here.
    EXPECT_TRUE(page->storage.contains(originOf(QStringLiteral("other.localhost"))));
    QStringList expected{originOf(QStringLiteral("accounts.site.localhost"))};
    for (int n = 1; n <= 7; ++n)
        expected.append(originOf(hop(n)));
    QStringList sent;
    for (const Json &entry : session["storage"]) {
        const QString origin = QString::fromStdString(entry["origin"].get<std::string>());
        sent.append(origin);
        EXPECT_EQ(entry["local"], Json::array({Json::array({"seen", origin.toStdString()})})) << origin.toStdString();
        EXPECT_EQ(entry["session"], Json::array({Json::array({"tab", QUrl(origin).authority().toStdString()})}));
    }
    EXPECT_EQ(sent, expected);

    // The user agent the browser sends the site, and the presses made on the way.
    const auto visits = server.requestsTo("GET", "/sales");
    ASSERT_FALSE(visits.isEmpty());
    EXPECT_EQ(session["userAgent"], visits.last().header("user-agent").toStdString());
    EXPECT_TRUE(QString::fromStdString(session["userAgent"].get<std::string>()).contains(QStringLiteral("Chrome/")));
    ASSERT_EQ(session["steps"].size(), size_t(hops + 1));
    EXPECT_EQ(session["steps"][1], (Json{{"place", (hop(1) + ":" + QString::number(server.port()) + "/hop").toStdString()},
                                         {"label", "Next"}}));

    // The server looks for a while; meanwhile it says the site ends its sign-in early, which is told once.
    health = QStringLiteral("degraded");
    healthMessage = QStringLiteral("The site ended the sign-in after 20 minutes of use.");
    look();
    QList<Alert> notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().body.contains(QStringLiteral("~20 min")));
    look();
    EXPECT_TRUE(takeNotices().isEmpty());
    EXPECT_TRUE(pages->verifying.contains(page));

    // Held: the page becomes the server's watcher and leaves this computer.
    health = QStringLiteral("healthy");
    healthMessage.reset();
    look();
    ASSERT_TRUE(spinUntil([&] { return pages->verifying.isEmpty(); }));
    notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().level, Level::done);
    EXPECT_EQ(notices.first().title, QStringLiteral("shop.site.localhost"));
    EXPECT_TRUE(notices.first().body.contains(QStringLiteral("“Approved”")));
    EXPECT_TRUE(pages->pages.isEmpty());
    EXPECT_TRUE(defaults.defaults->value(QStringLiteral("keptPages")).toList().isEmpty());
    EXPECT_TRUE(local->calls.contains(QStringLiteral("remove ") + uuidText(mine)));
    const auto held = std::find_if(model->session().monitors().cbegin(), model->session().monitors().cend(),
                                   [&](const Monitor &m) { return m.rule.id == ruleId; });
    ASSERT_NE(held, model->session().monitors().cend());
    EXPECT_EQ(held->health, QStringLiteral("healthy"));

    // Later the site ends that sign-in and the server says so: 90 s after it first hears of it, the
    // sign-in window opens on the kept address with its notice, once.
    sessions.clear();
    afterSignIn = keptAddress();
    health = QStringLiteral("degraded");
    healthMessage = QString::fromUtf8(noSignInKept);
    runTask(model->session().refreshMonitors(false, false));
    manualClock.advance(60);
    runTask(model->session().refreshMonitors(false, false));
    EXPECT_TRUE(takeNotices().isEmpty());
    EXPECT_TRUE(pages->windows.isEmpty());
    manualClock.advance(30);
    runTask(model->session().refreshMonitors(false, false));
    notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().level, Level::input);
    EXPECT_TRUE(notices.first().body.contains(QStringLiteral("shop.site.localhost")));
    ASSERT_EQ(pages->windows.size(), 1);
    ASSERT_EQ(pages->pending.size(), 1);
    KeptPage *again = pages->pending.first();
    EXPECT_EQ(again->pendingWord, word);
    runTask(model->session().refreshMonitors(false, false));
    EXPECT_TRUE(takeNotices().isEmpty());
    EXPECT_EQ(pages->windows.size(), 1);

    // Signed in again there, the page's new session goes to the same watcher.
    signIn(again);
    ASSERT_TRUE(passUntil([&] { return uploads().size() == 2; }));
    EXPECT_EQ(uploads().last().path, uploads().first().path);
    EXPECT_EQ(server.requestsTo("POST", "/v1/rules").size(), 1);
    QStringList names;
    const Json renewed = uploads().last().json();
    for (const Json &cookie : renewed["cookies"])
        if (cookie["name"] == "sid")
            names.append(QString::fromStdString(cookie["value"].get<std::string>()));
    EXPECT_EQ(names, QStringList{QStringLiteral("s2")});
}

TEST_F(KeptHandOverLive, APageTheServerCannotHoldIsWatchedHereAgainAndAPageThatMovedAsksForANewSignIn)
{
    localWatcher();
    KeptPage *page = handOver();
    ASSERT_TRUE(page);
    const QByteArray rule = uploads().first().path.split('/').at(3);

    health = QStringLiteral("degraded");
    healthMessage = QString::fromUtf8(notWhatYouWatch);
    look();
    ASSERT_TRUE(spinUntil([&] { return pages->verifying.isEmpty(); }));

    // The server's watcher goes, and the page stays kept here, watching the word.
    EXPECT_EQ(server.requestsTo("DELETE", "/v1/rules/" + rule).size(), 1);
    QList<Alert> notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().level, Level::done);
    EXPECT_EQ(notices.first().durationMs, 10000);
    ASSERT_EQ(pages->pages, QList<KeptPage *>{page});
    EXPECT_FALSE(page->standby);
    EXPECT_EQ(page->terms, QStringList{word});
    const QVariantList saved = defaults.defaults->value(QStringLiteral("keptPages")).toList();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().toMap().value(QStringLiteral("url")).toString(), keptAddress());

    // Out of sight it reloads the kept address and offers what it reads to the watchers of this computer.
    order = 1042;
    ASSERT_TRUE(passUntil([&] { return page->text && page->text->contains(QStringLiteral("Order 1042 Approved")); }, 60));
    const QList<OpenPage> open = pages->openPages();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().url.text(), keptAddress());

    // The site ends the sign-in: the next reload lands on its sign-in form, and a new sign-in is asked for.
    sessions.clear();
    ASSERT_TRUE(passUntil([&] { return page->moved; }, 60));
    EXPECT_EQ(page->current->host(), QStringLiteral("accounts.site.localhost"));
    notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().level, Level::input);
    EXPECT_EQ(notices.first().title, QStringLiteral("shop.site.localhost"));
    EXPECT_EQ(page->pendingWord, word);
    EXPECT_TRUE(pages->windows.contains(page->id));
}

} // namespace
} // namespace watchers
