#include "LiveSubjects.h"

#include "readers/AddressMonitor.h"
#include "support/StubServer.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>

namespace {

void requireSession()
{
    // The session starts the accessibility bus in the background: give it a moment.
    if (qEnvironmentVariableIsEmpty("DISPLAY")
        || !pollUntil([] { return NativePageObserver::trusted(); }, [](bool up) { return up; }, 15000))
        FAIL() << "needs the test session's display and accessibility bus (run through scripts/test)";
}

QString html(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=utf-8><title>%1</title></head><body>%2</body></html>")
        .arg(title, body);
}

StubReply page(const QString &title, const QString &body)
{
    return StubReply::text(200, html(title, body).toUtf8()).withHeader("Content-Type", "text/html; charset=utf-8");
}

} // namespace

// ---- The fixture program

TEST(FixtureReaderTest, ApplicationWindowsBecomePseudoPagesByNameIdentifierOrAll)
{
    requireSession();
    // A zero-width space inside the name is not part of it.
    Fixture notes(QStringLiteral("Fixture\u200BNotes"), 10);
    Fixture other(QStringLiteral("Plain Other"), 1);

    const QList<OpenPage> byName = offThread([] { return NativePageObserver::appWindows({QStringLiteral("FixtureNotes")}, false); });
    ASSERT_EQ(byName.size(), 8) << "ten windows give the first eight";
    for (const OpenPage &page : byName) {
        EXPECT_EQ(page.url.text(), QStringLiteral("app://hkw-reader-fixture"));
        EXPECT_EQ(page.app, QStringLiteral("FixtureNotes"));
        EXPECT_EQ(page.bundleIdentifier, QStringLiteral("hkw-reader-fixture"));
        EXPECT_TRUE(page.isAppWindow());
        ASSERT_TRUE(page.element && page.instanceID);
        EXPECT_EQ(*page.instanceID, QStringLiteral("%1:%2").arg(notes.pid()).arg(page.element->hash()));
        EXPECT_FALSE(page.window);
    }

    const QList<OpenPage> byIdentifier = offThread([] { return NativePageObserver::appWindows({QStringLiteral("READER-fixture")}, false); });
    EXPECT_EQ(byIdentifier.size(), 9) << "both fixtures match by their identifier";
    const QList<OpenPage> all = offThread([] { return NativePageObserver::appWindows({}, true); });
    EXPECT_GE(all.size(), 9);
    EXPECT_TRUE(offThread([] { return NativePageObserver::appWindows({}, false); }).isEmpty());
    EXPECT_TRUE(offThread([] { return NativePageObserver::appWindows({QStringLiteral("nothing-like-it")}, false); }).isEmpty());
}

// Under Wayland a program of its own shows its windows to the compositor only, none on the X display:
// it is read when its accessibility tree says one of its windows shows.
TEST(FixtureReaderTest, UnderWaylandAProgramShowingAWindowIsRead)
{
    requireSession();
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        GTEST_SKIP() << "weston is not installed (scripts/install-deps)";
    const QString socket = QStringLiteral("hkw-wayland-%1").arg(QCoreApplication::applicationPid());
    QProcess compositor;
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                                                QStringLiteral("--idle-time=0")});
    ASSERT_TRUE(compositor.waitForStarted(5000));
    const auto stopCompositor = qScopeGuard([&compositor] { stopProcess(compositor); });
    const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + socket;
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(path); }, 10000)) << compositor.readAll().toStdString();

    qputenv("WAYLAND_DISPLAY", socket.toUtf8());
    const auto leaveWayland = qScopeGuard([] { qunsetenv("WAYLAND_DISPLAY"); });
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(fixtureProgram(), {QStringLiteral("--name"), QStringLiteral("Wayland Notes"), QStringLiteral("--windows"),
                                     QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("Harbour schedule")});
    const auto stopProgram = qScopeGuard([&program] { stopProcess(program); });
    ASSERT_TRUE(program.waitForStarted(10000) && spinUntil([&] { return program.canReadLine(); }, 20000))
        << "the fixture program did not start on the compositor";

    const QList<OpenPage> windows = pollUntil(
        [] { return NativePageObserver::appWindows({QStringLiteral("wayland notes")}, false); },
        [](const QList<OpenPage> &found) { return !found.isEmpty(); }, 20000);
    ASSERT_EQ(windows.size(), 1) << "the program's window was not found";
    const Reading reading = offThread([&] { return NativePageObserver::read(windows.constFirst(), false); });
    ASSERT_EQ(reading.kind, Reading::Kind::text);
    EXPECT_EQ(reading.text, QStringLiteral("Window 1\nHarbour schedule 1"));
}

TEST(FixtureReaderTest, WindowTextHoldsTitleAndLabelsButNoEntryOrPassword)
{
    requireSession();
    Fixture notes(QStringLiteral("Fixture Notes"), 1, QStringLiteral("Quarterly numbers"));
    const QList<OpenPage> windows = offThread([] { return NativePageObserver::appWindows({QStringLiteral("fixture notes")}, false); });
    ASSERT_EQ(windows.size(), 1);
    const Reading reading = offThread([&] { return NativePageObserver::read(windows.constFirst(), false); });
    ASSERT_EQ(reading.kind, Reading::Kind::text);
    EXPECT_EQ(reading.text, QStringLiteral("Window 1\nQuarterly numbers 1"));

    const NativePageObserver::WindowText everything =
        offThread([&] { return NativePageObserver::windowText(*windows.constFirst().element, true); });
    EXPECT_TRUE(everything.text.contains(QStringLiteral("typed entry"))) << everything.text.toStdString();
    // Neither the secret nor the dots that stand for it: the password entry is never read.
    for (const QString &shown : {QStringLiteral("fixture-secret"), QStringLiteral("\u2022"), QStringLiteral("\u25CF")})
        EXPECT_FALSE(everything.text.contains(shown)) << everything.text.toStdString();
}

TEST(FixtureReaderTest, ALongTextAreaIsReadOnlyWhereItShows)
{
    requireSession();
    const struct
    {
        int characters;
        bool whole;
    } cases[] = {{20'000, true}, {20'001, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.characters);
        const QString name = QStringLiteral("Fixture Area %1").arg(c.characters);
        Fixture notes(name, 1, QStringLiteral("Notes"),
                      {QStringLiteral("--long-text"), QString::number(c.characters), QStringLiteral("--place"), QStringLiteral("60,60,420,360")});
        const QList<OpenPage> windows = offThread([&] { return NativePageObserver::appWindows({name.toLower()}, false); });
        ASSERT_EQ(windows.size(), 1);
        const Reading reading = offThread([&] { return NativePageObserver::read(windows.constFirst(), false); });
        ASSERT_EQ(reading.kind, Reading::Kind::text);
        EXPECT_TRUE(reading.text.contains(QStringLiteral("Line 00001"))) << reading.text.left(200).toStdString();
        EXPECT_EQ(reading.text.contains(QStringLiteral("Last line")), c.whole);
        if (!c.whole)
            EXPECT_LT(reading.text.size(), 2000);
    }
}

TEST(FixtureReaderTest, AWindowWalkedCleanlyIsNotWalkedAgainForThreeSeconds)
{
    requireSession();
    Fixture notes(QStringLiteral("Fixture Cache"), 3);
    const QList<VisibleApp> apps{notes.app()};
    const auto readOnce = [&] {
        std::optional<QList<OpenPage>> pages;
        bool complete = true;
        const quint64 before = NativePageObserver::messagesSent();
        NativePageObserver::forEachPageRead(apps, [&](qint64, std::optional<QList<OpenPage>> p, bool c) {
            pages = std::move(p);
            complete = c;
        });
        return std::make_tuple(NativePageObserver::messagesSent() - before, pages, complete);
    };
    const auto [walked, firstPages, firstComplete] = offThread(readOnce);
    const auto [cached, secondPages, secondComplete] = offThread(readOnce);
    // Windows without pages: an empty list, not the whole truth.
    EXPECT_EQ(firstPages, QList<OpenPage>());
    EXPECT_FALSE(firstComplete);
    EXPECT_EQ(secondPages, QList<OpenPage>());
    // The second reading asks only for the window list and each window's title.
    EXPECT_EQ(cached, 1u + 3u);
    EXPECT_GT(walked, cached + 3u * 3u);
}

TEST(FixtureReaderTest, AStoppedApplicationCostsABoundedWaitAndAnIncompleteReading)
{
    requireSession();
    Fixture notes(QStringLiteral("Fixture Stopped"), 2);
    const QList<OpenPage> windows = offThread([] { return NativePageObserver::appWindows({QStringLiteral("fixture stopped")}, false); });
    ASSERT_EQ(windows.size(), 2);
    notes.pause();
    const QList<VisibleApp> apps{notes.app()};
    std::atomic<int> calls = 0;
    bool complete = true;
    std::optional<QList<OpenPage>> pages;
    offThread([&] {
        NativePageObserver::forEachPageRead(apps, [&](qint64, std::optional<QList<OpenPage>> p, bool c) {
            ++calls;
            pages = std::move(p);
            complete = c;
        });
    }, 10000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(complete);
    EXPECT_EQ(pages, std::nullopt) << "no window list came back";
    const Reading reading = offThread([&] { return NativePageObserver::read(windows.constFirst(), false); }, 10000);
    EXPECT_EQ(reading.kind, Reading::Kind::contentUnavailable);
    notes.resume();
    EXPECT_EQ(offThread([&] { return NativePageObserver::read(windows.constFirst(), false); }).kind, Reading::Kind::text);
}

// ---- Chromium

class ChromiumReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new StubServer;
        const auto navigate = std::make_shared<std::atomic<bool>>(false);
        server->route("GET", QStringLiteral("/one"), page(QStringLiteral("One"), QStringLiteral("<main><p>Page one</p></main>")));
        server->route("GET", QStringLiteral("/two"), page(QStringLiteral("Two"), QStringLiteral("<main><p>Page two</p></main>")));
        server->route("GET", QStringLiteral("/article"),
                      page(QStringLiteral("Article"),
                           QStringLiteral("<nav>Menu link text</nav><main><h1>Main heading</h1><p>First paragraph</p>"
                                          "<form><input type=text value=\"typed entry\">"
                                          "<input type=password value=\"hunter2-secret\"><button>Send</button></form>"
                                          "</main><footer>Footer words</footer>")));
        server->route("GET", QStringLiteral("/plain"),
                      page(QStringLiteral("Plain"), QStringLiteral("<div>Header words</div><p>Body words</p>"
                                                                   "<input type=password value=\"hunter2-secret\">")));
        // The page goes to /after once the test asks for it.
        server->route("GET", QStringLiteral("/before"),
                      page(QStringLiteral("Before"),
                           QStringLiteral("<p>Waiting</p><script>setInterval(async () => {"
                                          " const t = await (await fetch('/go')).text();"
                                          " if (t) location.href = t; }, 150);</script>")));
        server->route("GET", QStringLiteral("/after"), page(QStringLiteral("After"), QStringLiteral("<p>Arrived</p>")));
        // More elements than one walk may ask about, and a field holding typed text.
        QString paragraphs = QStringLiteral("<input value=\"typed words\">");
        for (int k = 1; k <= 2500; ++k)
            paragraphs += QStringLiteral("<p>Paragraph %1</p>").arg(k);
        server->route("GET", QStringLiteral("/long"), page(QStringLiteral("Long"), QStringLiteral("<main>") + paragraphs + QStringLiteral("</main>")));
        server->route("GET", QStringLiteral("/go"), [navigate](const StubRequest &) {
            return StubReply::text(200, navigate->load() ? QByteArray("/after") : QByteArray());
        });
        go = navigate;
        browser = new Browser;
    }
    static void TearDownTestSuite()
    {
        delete browser;
        delete server;
        browser = nullptr;
        server = nullptr;
    }
    void SetUp() override
    {
        requireSession();
        ASSERT_FALSE(Browser::program().isEmpty()) << "chromium is not installed (scripts/install-deps)";
    }

    static QString address(const char *path) { return server->url().toString() + QLatin1String(path); }

    static inline StubServer *server = nullptr;
    static inline Browser *browser = nullptr;
    static inline std::shared_ptr<std::atomic<bool>> go;
};

TEST_F(ChromiumReaderTest, OpenPagesListTheAddressOfEveryWindow)
{
    browser->open(address("/one"));
    browser->waitFor(address("/one"));
    browser->open(address("/two"));
    const QList<OpenPage> pages = pollUntil([] { return NativePageObserver::openPages(); }, [](const QList<OpenPage> &p) {
        return hasAddress(p, address("/one")) && hasAddress(p, address("/two"));
    });
    ASSERT_TRUE(hasAddress(pages, address("/one")) && hasAddress(pages, address("/two")))
        << "chromium's pages never showed up; found " << pages.size();
    for (const OpenPage &page : pages) {
        if (!page.url.text().startsWith(server->url().toString()))
            continue;
        EXPECT_EQ(page.app, QStringLiteral("Chromium"));
        EXPECT_EQ(page.bundleIdentifier, QStringLiteral("org.chromium.Chromium"));
        ASSERT_TRUE(page.element && page.window && page.instanceID);
        EXPECT_EQ(*page.instanceID, QStringLiteral("%1:%2").arg(browser->pid()).arg(page.element->hash()));
        EXPECT_FALSE(page.captured);
    }
}

TEST_F(ChromiumReaderTest, ANavigatedTabShowsInTheNextSnapshot)
{
    browser->open(address("/before"));
    browser->waitFor(address("/before"));
    AddressMonitor monitor;
    QList<AddressMonitor::Snapshot> intermediate;
    const auto keep = [&](const AddressMonitor::Snapshot &snapshot) { intermediate.append(snapshot); };
    const std::optional<AddressMonitor::Snapshot> baseline = runTask(monitor.scan(keep));
    ASSERT_TRUE(baseline);
    EXPECT_TRUE(intermediate.isEmpty()) << "the first scan yields only its final snapshot";
    EXPECT_TRUE(hasAddress(baseline->pages, address("/before")));
    EXPECT_TRUE(baseline->verifiedAddresses.contains(address("/before")));

    go->store(true);
    browser->waitFor(address("/after"));
    const std::optional<AddressMonitor::Snapshot> next = runTask(monitor.scan(keep));
    go->store(false);
    ASSERT_TRUE(next);
    // The change was handed on while the scan still ran.
    ASSERT_FALSE(intermediate.isEmpty());
    EXPECT_FALSE(intermediate.constFirst().complete);
    EXPECT_TRUE(hasAddress(intermediate.constFirst().pages, address("/after")));
    EXPECT_TRUE(hasAddress(next->pages, address("/after")));
    EXPECT_FALSE(hasAddress(next->pages, address("/before")));
    EXPECT_TRUE(next->verifiedAddresses.contains(address("/after")));
}

TEST_F(ChromiumReaderTest, PageTextIsTheMainLandmarkWithoutFieldsOrPasswords)
{
    browser->open(address("/article"));
    browser->waitFor(address("/article"));
    const Url article = *Url::parse(address("/article"));
    const Reading reading = offThread([&] { return NativePageObserver::read(article, std::nullopt); });
    ASSERT_EQ(reading.kind, Reading::Kind::text);
    EXPECT_EQ(reading.text, QStringLiteral("Main heading\nFirst paragraph"));
    EXPECT_FALSE(reading.text.contains(QStringLiteral("\u2022")));

    // Without a main landmark the whole page is read; still no field and no password.
    browser->open(address("/plain"));
    browser->waitFor(address("/plain"));
    const Reading plain = offThread([&] { return NativePageObserver::read(*Url::parse(address("/plain")), std::nullopt); });
    ASSERT_EQ(plain.kind, Reading::Kind::text);
    EXPECT_EQ(plain.text, QStringLiteral("Header words\nBody words"));
    EXPECT_FALSE(plain.text.contains(QStringLiteral("hunter2")));

    // A page asked for by an address nobody shows, or by another application's identifier.
    EXPECT_EQ(offThread([&] { return NativePageObserver::read(*Url::parse(address("/nowhere")), std::nullopt); }).kind,
              Reading::Kind::pageUnavailable);
    EXPECT_EQ(offThread([&] { return NativePageObserver::read(article, QStringLiteral("com.google.Chrome")); }).kind,
              Reading::Kind::pageUnavailable);
}

TEST_F(ChromiumReaderTest, APageLargerThanAWalkIsReadThroughTheBrowsersSearch)
{
    browser->open(address("/long"));
    browser->waitFor(address("/long"));
    const Url long_ = *Url::parse(address("/long"));
    // The browser may still be building the page's tree when it is first read.
    const Reading reading = pollUntil([&] { return NativePageObserver::read(long_, std::nullopt); },
                                      [](const Reading &r) { return r.kind == Reading::Kind::text && r.text.endsWith(QLatin1String("2500")); });
    ASSERT_EQ(reading.kind, Reading::Kind::text) << "the page was not read";
    const QStringList lines = reading.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2500);
    EXPECT_EQ(lines.constFirst(), QStringLiteral("Paragraph 1"));
    EXPECT_EQ(lines.constLast(), QStringLiteral("Paragraph 2500"));
    EXPECT_FALSE(reading.text.contains(QStringLiteral("typed words")));
}
