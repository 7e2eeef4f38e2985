// The kept-page manager against chromium and a loopback site with a sign-in: keeping, restoring after a
// restart of ours, out-of-sight reloads and moves, and the open pages offered to the watchers.
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageWindow.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "support/StubServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

StubReply html(const QByteArray &body)
{
    return StubReply::text(200, "<!doctype html><meta charset=utf-8>" + body).withHeader("Content-Type", "text/html");
}

struct KeptPagesLive : ::testing::Test
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        // Signing in sets a session cookie and a session-storage item; the account page needs both.
        site.route("GET", "/login", html("<script>sessionStorage.setItem('tab', 't1'); location.replace('/account')</script>")
                                        .withHeader("Set-Cookie", "sid=ana; Path=/; HttpOnly"));
        site.route("GET", "/account", [](const StubRequest &r) {
            const bool signedIn = r.header("cookie").contains("sid=ana");
            return html(signedIn ? "<main>Signed in as ana <span id=tab></span></main>"
                                   "<script>document.getElementById('tab').textContent = sessionStorage.getItem('tab')</script>"
                                 : "<main>Please sign in</main>");
        });
        site.route("GET", "/elsewhere", html("<main>Somewhere else</main>"));
        site.route("GET", "/red", html("<body style='background:#ff0000'><main>Red</main></body>"));
        storage.setKey(QByteArray(32, 'k'));
    }

    std::unique_ptr<KeptPages> manager(WebEngine &engine)
    {
        return std::make_unique<KeptPages>(KeptPages::Services{&engine, &clock, &defaults, &storage, [] { return false; },
                                                               [](const KeptPage &) { return false; }});
    }

    // Starts the manager and keeps a page of that path once it shows; null when it never loads.
    KeptPage *keptAt(KeptPages &pages, const QString &path)
    {
        pages.start();
        KeptPage *page = pages.pageFor(QUrl(site.url().toString() + path));
        if (!spinUntil([&] { return page->current.has_value(); }, 30000))
            return nullptr;
        pages.keep(page);
        return page;
    }

    // Passes of the loop, 2 s apart on the test's clock, until `done`.
    bool stepUntil(KeptPages &pages, const std::function<bool()> &done, int passes = 60)
    {
        for (int i = 0; i < passes; ++i) {
            pages.step();
            if (spinUntil(done, 500))
                return true;
            clock.advance(2);
        }
        return false;
    }

    StubServer site;
    QTemporaryDir dir;
    ManualClock clock;
    MemoryDefaults defaults;
    KeptTabStorage storage{dir.path() + "/KeptPages"};
};

TEST_F(KeptPagesLive, AKeptPageSurvivesARestartWithItsSessionCookieAndTabStorage)
{
    QUuid id;
    {
        WebEngine engine({dir.path() + "/first"});
        auto pages = manager(engine);
        pages->start();
        KeptPage *page = pages->pageFor(QUrl(site.url().toString() + "/login"));
        ASSERT_TRUE(spinUntil([&] { return page->current && page->current->path() == "/account"; }, 30000));
        pages->keep(page);
        EXPECT_EQ(page->url.path(), "/account");
        id = page->id;
        ASSERT_TRUE(stepUntil(*pages, [&] { return page->tabStorageJSON.has_value(); }));
        pages->step();
        EXPECT_TRUE(storage.read(id));
        EXPECT_EQ(storage.read(id)->session, (QList<QStringList>{{"tab", "t1"}}));
        ASSERT_EQ(storage.read(id)->cookies.size(), 1);
        EXPECT_TRUE(storage.read(id)->cookies[0].httpOnly);
    }
    // A browser that lost its session: only our saved tab storage can sign the page in again.
    WebEngine engine({dir.path() + "/second"});
    auto pages = manager(engine);
    pages->start();
    ASSERT_TRUE(spinUntil([&] { return pages->pages.size() == 1; }, 10000));
    KeptPage *page = pages->pages[0];
    EXPECT_EQ(page->id, id);
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->text.has_value(); }));
    EXPECT_EQ(*page->text, "Signed in as ana t1");

    const QList<OpenPage> open = pages->openPages();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].url.text(), site.url().toString() + "/account");
    EXPECT_EQ(open[0].app, "Tollbeck");
    EXPECT_EQ(open[0].bundleIdentifier, "app.harkwell.macos.kept");
    EXPECT_EQ(open[0].instanceID, "kept:" + id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(open[0].captured, page->text);
}

TEST_F(KeptPagesLive, OutOfSightAPageReloadsItsKeptAddressAndIsNoticedWhenItLandsElsewhere)
{
    WebEngine engine({dir.path() + "/browser"});
    auto pages = manager(engine);
    KeptPage *page = keptAt(*pages, "/elsewhere");
    ASSERT_TRUE(page);
    int movedAway = 0;
    pages->onMoved = [&](KeptPage &p) { movedAway += &p == page; };
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->text.has_value(); }));
    EXPECT_FALSE(page->moved);

    // The site now sends the kept address elsewhere: the next reload lands there.
    site.route("GET", "/elsewhere", html("<script>location.replace('/account')</script>"));
    const int before = int(site.requestsTo("GET", "/elsewhere").size());
    clock.advance(30);
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->moved; }));
    EXPECT_GT(site.requestsTo("GET", "/elsewhere").size(), before);
    EXPECT_EQ(movedAway, 1);
    EXPECT_EQ(page->current->path(), "/account");
}

TEST_F(KeptPagesLive, PagesShowThemselvesUnavailableWhileTheBrowserIsAwayAndComeBackWithIt)
{
    WebEngine engine({dir.path() + "/browser"});
    auto pages = manager(engine);
    KeptPage *page = keptAt(*pages, "/elsewhere");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->available());

    ::kill(pid_t(engine.processId()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return !page->available(); }, 10000));
    EXPECT_EQ(pages->pages.size(), 1);
    ASSERT_TRUE(spinUntil([&] { return page->available(); }, 30000));
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->text.has_value(); }));
    EXPECT_EQ(*page->text, "Somewhere else");
}

TEST_F(KeptPagesLive, OneBadSavedEntryIsSkippedAndTheRestLoad)
{
    const QString good = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue("keptPages", QVariantList{
        QVariantMap{{"id", "not-an-id"}, {"url", site.url().toString() + "/account"}},
        QVariant(42),
        QVariantMap{{"id", good}, {"url", site.url().toString() + "/account"}, {"terms", "[\"Aprovado\"]"}},
        QVariantMap{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"url", "::not a url"}},
    });
    WebEngine engine({dir.path() + "/browser"});
    auto pages = manager(engine);
    pages->start();
    ASSERT_TRUE(spinUntil([&] { return !pages->pages.isEmpty(); }, 10000));
    ASSERT_EQ(pages->pages.size(), 1);
    EXPECT_EQ(pages->pages[0]->id, QUuid::fromString(good));
    EXPECT_EQ(pages->pages[0]->terms, QStringList{"Aprovado"});
}

// The colour on screen at the middle of a widget.
QColor shownAt(QWidget *w)
{
    const QPoint middle = w->mapToGlobal(w->rect().center());
    return QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0);
}

TEST_F(KeptPagesLive, AShownPageAppearsInsideItsWindowAndIsInSight)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X display";
    WebEngine engine({dir.path() + "/browser"});
    KeptPages pages({&engine, &clock, &defaults, &storage, [] { return false; }, {}});
    KeptPage *page = keptAt(pages, "/red");
    ASSERT_TRUE(page);
    EXPECT_FALSE(pages.inSight(*page));
    KeptPageWindow *window = pages.show(page);
    ASSERT_TRUE(spinUntil([&] { return window->browserWindow() != 0; }, 30000));
    EXPECT_TRUE(spinUntil([&] { return shownAt(window->pageArea()) == QColor(Qt::red); }, 15000))
        << shownAt(window->pageArea()).name().toStdString();
    EXPECT_TRUE(spinUntil([&] { return pages.inSight(*page); }));
    window->close();
    EXPECT_FALSE(pages.inSight(*page));
}

} // namespace
