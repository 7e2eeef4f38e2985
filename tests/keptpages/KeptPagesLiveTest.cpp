// The kept-page manager against chromium and a loopback site with a sign-in: keeping, restoring after a
// restart of ours, out-of-sight reloads and moves, and the open pages offered to the watchers.
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTab.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "platform/WindowList.h"
#include "support/Coro.h"
#include "support/StubServer.h"
#include "support/XInput.h"
#include "ui/keptpages/KeptPageWindow.h"
#include "ui/keptpages/KeptPagesSection.h"

#include <QGuiApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

struct KeptPagesLive : ::testing::Test
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        // Signing in sets a session cookie and a session-storage item; the account page needs both.
        site.route("GET", "/login", StubReply::html("<script>sessionStorage.setItem('tab', ['tab', 'q7z4w'].join('-')); location.replace('/account')</script>")
                                        .withHeader("Set-Cookie", "sid=ana-k3v9x; Path=/; HttpOnly"));
        site.route("GET", "/account", [](const StubRequest &r) {
            const bool signedIn = r.header("cookie").contains("sid=ana-k3v9x");
            return StubReply::html(signedIn ? "<main>Signed in as ana <span id=tab></span></main>"
                                   "<script>document.getElementById('tab').textContent = sessionStorage.getItem('tab')</script>"
                                 : "<main>Please sign in</main>");
        });
        site.route("GET", "/elsewhere", StubReply::html("<main>Somewhere else</main>"));
        site.route("GET", "/red", StubReply::html("<body style='background:#ff0000'><main>Red</main></body>"));
        site.route("GET", "/form", StubReply::html("<body style='margin:0;background:#ff0000'>"
                                        "<input id=q style='position:fixed;left:0;top:100px;width:300px;height:40px'>"
                                        "<select id=s style='position:fixed;left:0;top:200px;width:300px;height:40px'>"
                                        "<option>one<option>two<option>three</select></body>"));
        storage.setKey(QByteArray(32, 'k'));
    }

    std::unique_ptr<KeptPages> manager(WebEngine &engine)
    {
        auto pages = std::make_unique<KeptPages>(KeptPages::Services{&engine, &clock, &defaults, &storage, [] { return false; },
                                                                     [](const KeptPage &) { return false; }});
        pages->setWindowMaker(KeptPageWindow::maker());
        return pages;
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

// The files under `folder` that hold `text`, as it is or in UTF-16 as the browser keeps page storage.
// With `followLinks`, also those in folders linked in: where the browser writes, wherever it is kept.
QStringList filesHolding(const QString &folder, const QByteArray &text, bool followLinks = false)
{
    const QString wide = QString::fromLatin1(text);
    const QByteArray utf16(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    followLinks ? QDirIterator::Subdirectories | QDirIterator::FollowSymlinks : QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(text) || bytes.contains(utf16))
            found.append(file.fileName());
    }
    return found;
}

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
        EXPECT_EQ(storage.read(id)->session, (QList<QStringList>{{"tab", "tab-q7z4w"}}));
        ASSERT_EQ(storage.read(id)->cookies.size(), 1);
        EXPECT_TRUE(storage.read(id)->cookies[0].httpOnly);

        // While the browser runs, the page's session storage is written where the browser keeps it, and
        // that is in memory, the user's alone: nothing of it is on disk should the computer lose power.
        ASSERT_TRUE(spinUntil([&] { return !filesHolding(dir.path() + "/first", "tab-q7z4w", true).isEmpty(); }, 30000));
        const QString runtime = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).canonicalPath();
        ASSERT_FALSE(runtime.isEmpty());
        for (const QString &file : filesHolding(dir.path() + "/first", "tab-q7z4w", true))
            EXPECT_TRUE(QFileInfo(file).canonicalFilePath().startsWith(runtime + "/")) << file.toStdString();
        EXPECT_EQ(filesHolding(dir.path() + "/first", "tab-q7z4w").join(", ").toStdString(), "");
        const QFileInfo runtimeFolder(QFileInfo(dir.path() + "/first/Default/Session Storage").symLinkTarget());
        EXPECT_EQ(runtimeFolder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther), 0);
    }
    // The session's values are in the sealed tab file only, not in the browser's profile in clear.
    EXPECT_EQ(filesHolding(dir.path() + "/first", "tab-q7z4w").join(", ").toStdString(), "");
    EXPECT_EQ(filesHolding(dir.path() + "/first", "ana-k3v9x").join(", ").toStdString(), "");
    // A browser that lost its session: only our saved tab storage can sign the page in again.
    WebEngine engine({dir.path() + "/second"});
    auto pages = manager(engine);
    pages->start();
    ASSERT_TRUE(spinUntil([&] { return pages->pages.size() == 1; }, 10000));
    KeptPage *page = pages->pages[0];
    EXPECT_EQ(page->id, id);
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->text.has_value(); }));
    EXPECT_EQ(*page->text, "Signed in as ana tab-q7z4w");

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
    site.route("GET", "/elsewhere", StubReply::html("<script>location.replace('/account')</script>"));
    const int before = int(site.requestsTo("GET", "/elsewhere").size());
    clock.advance(30);
    ASSERT_TRUE(stepUntil(*pages, [&] { return page->moved; }));
    EXPECT_GT(site.requestsTo("GET", "/elsewhere").size(), before);
    EXPECT_EQ(movedAway, 1);
    EXPECT_EQ(page->current->path(), "/account");
}

TEST_F(KeptPagesLive, TheOutOfSightReloadAsksTheSiteAgainAlsoWhenThePageWanderedOff)
{
    // A page the site lets the browser cache for an hour.
    site.route("GET", "/cached", StubReply::html("<main>Cached</main>").withHeader("Cache-Control", "max-age=3600"));
    WebEngine engine({dir.path() + "/browser"});
    auto pages = manager(engine);
    KeptPage *page = keptAt(*pages, "/cached");
    ASSERT_TRUE(page);
    page->go(site.url().toString() + "/elsewhere");
    ASSERT_TRUE(spinUntil([&] { return page->current && page->current->path() == "/elsewhere"; }, 15000));
    const qsizetype before = site.requestsTo("GET", "/cached").size();
    clock.advance(30);
    ASSERT_TRUE(stepUntil(*pages, [&] { return site.requestsTo("GET", "/cached").size() > before; }, 5))
        << "the kept address came from the cache";
    EXPECT_EQ(site.requestsTo("GET", "/cached").last().header("cache-control"), "no-cache");
    EXPECT_TRUE(spinUntil([&] { return page->current && page->current->path() == "/cached"; }, 15000));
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

// The colour on screen at a point of a widget (its middle by default).
QColor shownAt(QWidget *w, std::optional<QPoint> at = std::nullopt)
{
    const QPoint point = w->mapToGlobal(at.value_or(w->rect().center()));
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

// The browser's windows that show on the display.
QList<WindowList::Window> browserWindowsOnScreen(const WebEngine &engine)
{
    QList<WindowList::Window> shown;
    for (const WindowList::Window &w : WindowList::visibleWindows())
        if (w.pid == engine.processId() && w.bounds.width() >= 200 && w.bounds.height() >= 200)
            shown.append(w);
    return shown;
}

TEST_F(KeptPagesLive, AShownPageAppearsInsideItsWindowEveryTimeItOpensAndNowhereElse)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X display";
    WebEngine engine({dir.path() + "/browser"});
    KeptPages pages({&engine, &clock, &defaults, &storage, [] { return false; }, {}});
    pages.setWindowMaker(KeptPageWindow::maker());
    KeptPage *page = keptAt(pages, "/red");
    ASSERT_TRUE(page);
    KeptPage *other = keptAt(pages, "/elsewhere");
    ASSERT_TRUE(other);
    EXPECT_FALSE(pages.inSight(*page));
    // Kept pages out of sight have no browser window on the screen.
    EXPECT_TRUE(spinUntil([&] { return browserWindowsOnScreen(engine).isEmpty(); }, 5000));

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
        ASSERT_TRUE(spinUntil([&] { return window->browserWindow() != nullptr; }, 30000));
        QWidget *area = window->pageArea();
        // The page fills the area up to its top edge: no tab strip or address bar of the browser's own.
        const QPoint top(area->width() / 2, 4);
        EXPECT_TRUE(spinUntil([&] { return shownAt(area) == Qt::red && shownAt(area, top) == Qt::red; }, 15000))
            << shownAt(area).name().toStdString() << " " << shownAt(area, top).name().toStdString();
        // ...and no further: our own toolbar stays in sight above it.
        EXPECT_NE(shownAt(window->addressField()), Qt::red);
        EXPECT_TRUE(spinUntil([&] { return pages.inSight(*page); }));
        window->close();
        EXPECT_FALSE(pages.inSight(*page));
        EXPECT_TRUE(spinUntil([&] { return browserWindowsOnScreen(engine).isEmpty(); }, 5000));
    }
    // The page lived on out of sight.
    EXPECT_TRUE(page->available());
}

TEST_F(KeptPagesLive, AClickHandsThePageTheKeyboardAndItsSelectListsOpenInThePage)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X display";
    WebEngine engine({dir.path() + "/browser"});
    KeptPages pages({&engine, &clock, &defaults, &storage, [] { return false; }, {}});
    pages.setWindowMaker(KeptPageWindow::maker());
    KeptPage *page = keptAt(pages, "/form");
    ASSERT_TRUE(page);
    KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
    QWidget *area = window->pageArea();
    // The page's own colour reaches the area's top edge: the browser's bars are out of sight.
    ASSERT_TRUE(spinUntil([&] { return shownAt(area, QPoint(area->width() - 20, 4)) == Qt::red; }, 30000));
    const auto read = [&](const QString &script) { return runTask(page->tab()->evaluate(script)); };

    // Typed keys land in the page's field once it was clicked, not in our window.
    XInput::click(area->mapToGlobal(QPoint(150, 120)));
    ASSERT_TRUE(spinUntil([&] { return read("document.activeElement.id") == "q"; }, 5000));
    XInput::typeKeys({'a', 'b', 'c'});
    EXPECT_TRUE(spinUntil([&] { return read("document.getElementById('q').value") == "abc"; }, 5000))
        << read("document.getElementById('q').value").toString().toStdString();

    // The select list opens inside the page and stays open; the keyboard picks an entry in it.
    XInput::click(area->mapToGlobal(QPoint(150, 220)));
    ASSERT_TRUE(spinUntil([&] { return read("document.getElementById('s').matches(':open')") == true; }, 5000));
    spin(500);
    EXPECT_EQ(read("document.getElementById('s').matches(':open')"), true);
    XInput::typeKeys({0xff54 /* Down */, 0xff0d /* Return */});
    EXPECT_TRUE(spinUntil([&] { return read("document.getElementById('s').value") == "two"; }, 5000))
        << read("document.getElementById('s').value").toString().toStdString();
    window->close();
}

// A window manager on the session's display for as long as it lives (none when openbox is missing).
struct WindowManager
{
    WindowManager()
    {
        if (QStandardPaths::findExecutable("openbox").isEmpty())
            return;
        process.start("openbox", {"--sm-disable"});
        if (!process.waitForStarted(5000))
            return;
        running = true;
        spin(1500); // time to take the display over
    }
    ~WindowManager()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
    QProcess process;
    bool running = false;
};

// The road a user takes: the kept page's Show button in the connections list, its window closed and
// shown again, then the program quit and started again on the same profile, and Show once more.
TEST_F(KeptPagesLive, TheListsShowButtonPaintsTheKeptPageEveryTimeAlsoAfterARestart)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X display";
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "without a window manager");
        std::unique_ptr<WindowManager> wm;
        if (managed) {
            wm = std::make_unique<WindowManager>();
            if (!wm->running)
                GTEST_SKIP() << "openbox is not installed";
        }
        const QString profile = dir.path() + (managed ? "/managed" : "/bare");
        defaults.remove("keptPages");
        // Waits for the page's colour in its window's page area, then closes the window.
        const auto painted = [&](KeptPageWindow *window) {
            QWidget *area = window->pageArea();
            const bool shown = spinUntil([&] { return shownAt(area) == Qt::red; }, 30000);
            EXPECT_TRUE(shown) << shownAt(area).name().toStdString();
            window->close();
            spin(300);
            return shown;
        };
        // Shows the page with its Show button in the list.
        const auto showFromList = [&](KeptPages &pages, KeptPage *page) {
            KeptPagesSection section(pages);
            QAbstractButton *show = section.findChild<QAbstractButton *>("keptPageShow");
            if (!show)
                return false;
            show->click();
            KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
            return window && painted(window);
        };
        {
            WebEngine engine({profile});
            KeptPages pages({&engine, &clock, &defaults, &storage, [] { return false; }, {}});
            pages.setWindowMaker(KeptPageWindow::maker());
            pages.start();
            // The address typed in the list opens a window; the page is kept from it.
            KeptPagesSection section(pages);
            section.findChild<QLineEdit *>("keptPageAddress")->setText(site.url().toString() + "/red");
            section.findChild<QAbstractButton *>("keptPageOpen")->click();
            ASSERT_EQ(pages.windows.size(), 1);
            KeptPageWindow *window = KeptPageWindow::of(pages.windows.begin().value());
            KeptPage *page = window->page();
            ASSERT_TRUE(spinUntil([&] { return page->current.has_value(); }, 30000));
            QPushButton *keep = nullptr;
            for (QPushButton *button : window->findChildren<QPushButton *>())
                if (button->text() == "Manter esta página aberta" || button->text() == "Keep this page open")
                    keep = button;
            ASSERT_TRUE(keep);
            keep->click();
            ASSERT_TRUE(pages.isKept(page));
            EXPECT_TRUE(painted(window));
            for (int opening = 1; opening <= 2; ++opening) {
                SCOPED_TRACE(opening);
                EXPECT_TRUE(showFromList(pages, page));
            }
        }
        // The program quit; it starts again on the same profile and restores its kept page.
        WebEngine engine({profile});
        KeptPages pages({&engine, &clock, &defaults, &storage, [] { return false; }, {}});
        pages.setWindowMaker(KeptPageWindow::maker());
        pages.start();
        ASSERT_TRUE(spinUntil([&] { return pages.pages.size() == 1 && pages.pages[0]->available(); }, 30000));
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening + 10);
            EXPECT_TRUE(showFromList(pages, pages.pages[0]));
        }
    }
}

} // namespace
