// The geometry, browser-scripting and banner readers against real subjects: Debian's chromium on the
// session's display, dunst with notify-send on the session bus, and mpv speaking MPRIS.
#include "LiveSubjects.h"

#include "platform/WindowList.h"
#include "readers/BrowserScripting.h"
#include "readers/NotificationBanners.h"
#include "support/StubServer.h"

#include <QDBusConnectionInterface>
#include <QDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

const QString chromiumId = QStringLiteral("org.chromium.Chromium");

void requireSession()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")
        || !pollUntil([] { return NativePageObserver::trusted(); }, [](bool up) { return up; }, 15000))
        FAIL() << "needs the test session's display and accessibility bus (run through scripts/test)";
}

StubReply html(const QString &title, const QString &body)
{
    return StubReply::text(200, QStringLiteral("<!doctype html><html><head><meta charset=utf-8><title>%1</title>"
                                               "<style>body{margin:0}</style></head><body>%2</body></html>")
                                    .arg(title, body)
                                    .toUtf8())
        .withHeader("Content-Type", "text/html; charset=utf-8");
}

// The display's own view: hands the keyboard to a process's largest window and reads pixels back.
struct Display
{
    Display() { connection = xcb_connect(nullptr, nullptr); }
    ~Display() { xcb_disconnect(connection); }

    // The topmost of the largest windows.
    std::optional<WindowList::Window> largestWindowOf(qint64 pid)
    {
        std::optional<WindowList::Window> best;
        for (const WindowList::Window &w : WindowList::visibleWindows())
            if (w.pid == pid && (!best || w.bounds.width() * w.bounds.height() >= best->bounds.width() * best->bounds.height()))
                best = w;
        return best;
    }

    void focus(quint32 window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

    // The colour of the screen at one point, as 0xRRGGBB.
    quint32 pixel(QPoint at)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
            nullptr);
        if (!image)
            return 0xFFFFFFFF;
        const uint8_t *data = xcb_get_image_data(image);
        const quint32 colour = (quint32(data[2]) << 16) | (quint32(data[1]) << 8) | data[0];
        std::free(image);
        return colour;
    }

    xcb_connection_t *connection;
};

} // namespace

// ---- Chromium started with a DevTools port

class ChromiumMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new StubServer;
        server->route("GET", QStringLiteral("/media"),
                      html(QStringLiteral("Media"),
                           QStringLiteral("<img alt=red width=240 height=160 style='position:absolute;left:40px;top:60px' "
                                          "src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='240' "
                                          "height='160'><rect width='240' height='160' fill='%23ff0000'/></svg>\">"
                                          "<img alt=tiny width=30 height=30 style='position:absolute;left:400px;top:60px' "
                                          "src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='30' "
                                          "height='30'/>\">")));
        // 150 pictures one under another, the page scrolled to its end: only the last few show.
        QString gallery;
        for (int i = 0; i < 150; ++i)
            gallery += QStringLiteral("<div><img alt=p%1 width=300 height=200 src=\"data:image/svg+xml,<svg "
                                      "xmlns='http://www.w3.org/2000/svg' width='300' height='200'><rect width='300' "
                                      "height='200' fill='%23%2'/></svg>\"></div>")
                           .arg(i)
                           .arg(i % 2 ? QStringLiteral("2060c0") : QStringLiteral("c06020"));
        server->route("GET", QStringLiteral("/gallery"),
                      html(QStringLiteral("Gallery"), gallery + QStringLiteral("<p id=end>End</p><script>addEventListener('load', "
                                                                               "() => scrollTo(0, document.body.scrollHeight));</script>")));
        server->route("GET", QStringLiteral("/article"), [](const StubRequest &) {
            ++loads;
            return html(QStringLiteral("Article"),
                        QStringLiteral("<nav>Menu</nav><main><h1>Main heading</h1><p>First paragraph</p></main>"));
        });
        server->route("GET", QStringLiteral("/tall"),
                      html(QStringLiteral("Tall"), QStringLiteral("<main><p>Top words</p><div style='height:4000px'></div>"
                                                                  "<p>Bottom words</p></main>")));
        server->route("GET", QStringLiteral("/form"), [](const StubRequest &) {
            ++formLoads;
            return html(QStringLiteral("Form"), QStringLiteral("<p>Reply</p><textarea autofocus></textarea>"));
        });
        browser = new Browser({QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--window-position=0,0"),
                               QStringLiteral("--window-size=900,700")});
    }
    static void TearDownTestSuite()
    {
        NativePageObserver::setScreenLocked({});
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
    static VisibleApp app() { return VisibleApp{browser->pid(), QStringLiteral("Chromium"), chromiumId, {}}; }

    // Opens `path` in the browser; its page as the accessibility listing shows it, with its document.
    static std::optional<OpenPage> openAccessible(const char *path)
    {
        browser->open(address(path));
        std::optional<OpenPage> page;
        for (const OpenPage &p : browser->waitFor(address(path)))
            if (p.url.text() == address(path) && p.element)
                page = p;
        return page;
    }

    // The scripted listing once it shows `address` (the listing is cached for 2 s, so it is polled).
    static QList<OpenPage> scriptedUntil(const QString &address)
    {
        return pollUntil([] { return BrowserScripting::pages(app()).value_or(QList<OpenPage>()); },
                         [&](const QList<OpenPage> &pages) { return hasAddress(pages, address); });
    }

    static inline StubServer *server = nullptr;
    static inline Browser *browser = nullptr;
    static inline std::atomic<int> loads{0};
    static inline std::atomic<int> formLoads{0};
};

TEST_F(ChromiumMediaTest, TheActiveTabIsListedReadAndReloadedBehindALockedScreen)
{
    browser->open(address("/article"));
    const QList<OpenPage> pages = scriptedUntil(address("/article"));
    ASSERT_TRUE(hasAddress(pages, address("/article"))) << "the DevTools listing never showed the page";
    OpenPage article;
    for (const OpenPage &page : pages)
        if (page.url.text() == address("/article"))
            article = page;
    ASSERT_TRUE(article.scriptTab);
    EXPECT_EQ(article.app, QStringLiteral("Chromium"));
    EXPECT_EQ(*article.instanceID, QStringLiteral("script:%1:%2:%3").arg(chromiumId).arg(article.scriptTab->window).arg(article.scriptTab->tab));

    // The text reader hands a scripted tab to the browser.
    // (A tab listed while its document still loads shows neither its address nor its text yet.)
    const Reading reading = pollUntil([&] { return NativePageObserver::read(article, false); },
                                      [](const Reading &r) { return r.kind == Reading::Kind::text; });
    ASSERT_EQ(reading.kind, Reading::Kind::text);
    EXPECT_EQ(reading.text.trimmed(), QStringLiteral("Main heading\n\nFirst paragraph"));

    // The same tab asked for another address no longer shows that page.
    OpenPage moved = article;
    moved.url = *Url::parse(address("/elsewhere"));
    EXPECT_EQ(offThread([&] { return BrowserScripting::read(moved); }).kind, Reading::Kind::pageUnavailable);

    // A reload happens only behind a locked screen.
    const int before = loads;
    offThread([&] { BrowserScripting::reload(article); });
    spin(500);
    EXPECT_EQ(loads, before);
    NativePageObserver::setScreenLocked([] { return true; });
    offThread([&] { BrowserScripting::reload(article); });
    NativePageObserver::setScreenLocked({});
    EXPECT_TRUE(spinUntil([&] { return loads > before; }, 10000)) << "the tab was not reloaded";
}

TEST_F(ChromiumMediaTest, APageWithTheFocusInATextFieldIsNotReloadedBehindALockedScreen)
{
    browser->open(address("/form"));
    const QList<OpenPage> pages = scriptedUntil(address("/form"));
    OpenPage form;
    for (const OpenPage &page : pages)
        if (page.url.text() == address("/form"))
            form = page;
    ASSERT_TRUE(form.scriptTab);
    ASSERT_EQ(pollUntil([&] { return NativePageObserver::read(form, false); },
                        [](const Reading &r) { return r.kind == Reading::Kind::text; })
                  .kind,
              Reading::Kind::text);

    const int before = formLoads;
    NativePageObserver::setScreenLocked([] { return true; });
    offThread([&] { BrowserScripting::reload(form); });
    NativePageObserver::setScreenLocked({});
    spin(1000);
    EXPECT_EQ(formLoads, before) << "a page the user may be typing in was reloaded";
}

TEST_F(ChromiumMediaTest, AStoppedBrowserGivesNoTextInsteadOfHanging)
{
    browser->open(address("/article"));
    const QList<OpenPage> pages = scriptedUntil(address("/article"));
    ASSERT_TRUE(hasAddress(pages, address("/article")));
    ::kill(pid_t(browser->pid()), SIGSTOP);
    const Reading reading = offThread([&] { return BrowserScripting::read(pages.constFirst()); });
    ::kill(pid_t(browser->pid()), SIGCONT);
    EXPECT_EQ(reading.kind, Reading::Kind::contentUnavailable);
}

TEST_F(ChromiumMediaTest, MediaFramesMatchTheScreenAndACoveringWindowHidesThePage)
{
    const std::optional<OpenPage> page = openAccessible("/media");
    ASSERT_TRUE(page && page->element);

    Display display;
    const std::optional<WindowList::Window> window = display.largestWindowOf(browser->pid());
    ASSERT_TRUE(window);
    display.focus(window->id);
    const QList<QRectF> regions = pollUntil([&] { return NativePageObserver::visibleRegions(*page); },
                                            [](const QList<QRectF> &r) { return !r.isEmpty(); });
    ASSERT_EQ(regions.size(), 1) << "the focused page should show whole";
    EXPECT_TRUE(QRectF(window->bounds).contains(regions.constFirst()));

    const std::optional<QList<Media>> media = offThread([&] { return NativePageObserver::media(*page, regions.constFirst(), false); });
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size(), 1) << "the 30 x 30 image is too small to be listed";
    const Media &red = media->constFirst();
    ASSERT_TRUE(red.frame);
    EXPECT_EQ(red.kind, VisualKind::photo);
    EXPECT_EQ(red.frame->size(), QSizeF(240, 160));
    // The screen shows the red image where its frame says, and the page around it.
    EXPECT_EQ(display.pixel(red.frame->center().toPoint()), 0xFF0000u);
    EXPECT_EQ(display.pixel(red.frame->topLeft().toPoint() + QPoint(2, 2)), 0xFF0000u);
    EXPECT_NE(display.pixel(red.frame->topLeft().toPoint() - QPoint(3, 3)), 0xFF0000u);

    // Another program's window over the whole page.
    const QRect over = window->bounds.adjusted(-10, -10, 10, 10);
    Fixture cover(QStringLiteral("Cover"), 1, QStringLiteral("Cover"),
                  {QStringLiteral("--place"),
                   QStringLiteral("%1,%2,%3,%4").arg(over.x()).arg(over.y()).arg(over.width()).arg(over.height())});
    ASSERT_TRUE(spinUntil([&] { return display.pixel(red.frame->center().toPoint()) != 0xFF0000u; }, 10000));
    display.focus(window->id); // the keyboard stays with the browser, its window below the other
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(display.connection, window->id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(display.connection);
    EXPECT_TRUE(pollUntil([&] { return NativePageObserver::visibleRegions(*page); },
                          [](const QList<QRectF> &r) { return r.isEmpty(); })
                    .isEmpty());
}

// What is on screen is searched for, not the first pictures of the page: at the end of a long gallery
// the pictures shown are listed, and only those.
TEST_F(ChromiumMediaTest, TheMediaOfALongPageScrolledDownAreThoseOnScreen)
{
    const std::optional<OpenPage> page = openAccessible("/gallery");
    ASSERT_TRUE(page && page->element);
    Display display;
    const std::optional<WindowList::Window> window = display.largestWindowOf(browser->pid());
    ASSERT_TRUE(window);
    display.focus(window->id);
    const QList<QRectF> regions = pollUntil([&] { return NativePageObserver::visibleRegions(*page); },
                                            [](const QList<QRectF> &r) { return !r.isEmpty(); });
    ASSERT_FALSE(regions.isEmpty());
    const QRectF shown = regions.constFirst();

    const std::optional<QList<Media>> media = pollUntil(
        [&] { return offThread([&] { return NativePageObserver::media(*page, shown, false); }); },
        [](const std::optional<QList<Media>> &m) { return m && !m->isEmpty(); });
    ASSERT_TRUE(media);
    ASSERT_FALSE(media->isEmpty()) << "none of the pictures on screen was found";
    for (const Media &m : *media) {
        ASSERT_TRUE(m.frame);
        EXPECT_TRUE(shown.contains(*m.frame));
        const quint32 colour = display.pixel(m.frame->center().toPoint());
        EXPECT_TRUE(colour == 0x2060C0u || colour == 0xC06020u) << std::hex << colour;
    }
    // The window shows about three of the 200-pixel pictures.
    EXPECT_GE(media->size(), 2);
    EXPECT_LE(media->size(), 5);
}

TEST_F(ChromiumMediaTest, AReadingOfWhatIsVisibleHoldsOnlyTheTextOnScreen)
{
    const std::optional<OpenPage> page = openAccessible("/tall");
    ASSERT_TRUE(page);
    Display display;
    const std::optional<WindowList::Window> window = display.largestWindowOf(browser->pid());
    ASSERT_TRUE(window);
    display.focus(window->id);
    ASSERT_FALSE(pollUntil([&] { return NativePageObserver::visibleRegions(*page); }, [](const QList<QRectF> &r) { return !r.isEmpty(); })
                     .isEmpty());

    const Reading whole = pollUntil([&] { return NativePageObserver::read(*page, false); },
                                    [](const Reading &r) { return r.kind == Reading::Kind::text; });
    ASSERT_EQ(whole.kind, Reading::Kind::text);
    EXPECT_EQ(whole.text, QStringLiteral("Top words\nBottom words"));
    const Reading shown = offThread([&] { return NativePageObserver::read(*page, true); });
    ASSERT_EQ(shown.kind, Reading::Kind::text);
    EXPECT_EQ(shown.text, QStringLiteral("Top words"));

    // A page that is not in front has nothing visible to read.
    OpenPage elsewhere = *page;
    elsewhere.bundleIdentifier = QStringLiteral("org.example.Other");
    EXPECT_EQ(offThread([&] { return NativePageObserver::read(elsewhere, true); }).kind, Reading::Kind::pageUnavailable);
}

TEST_F(ChromiumMediaTest, ABrowserWithoutAPortIsLeftToTheAccessibilityReader)
{
    Browser plain;
    plain.open(address("/article"));
    const QList<OpenPage> pages = plain.waitFor(address("/article"));
    EXPECT_FALSE(offThread([&] { return BrowserScripting::pages(VisibleApp{plain.pid(), QStringLiteral("Chromium"), chromiumId, {}}); }));
    // The accessibility reader still sees it.
    EXPECT_TRUE(hasAddress(pages, address("/article")));
}

// ---- Notification banners and now playing

namespace {

bool ownsNotifications()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
}

void notify(const QString &app, const QString &summary, const QString &body)
{
    QProcess send;
    send.start(QStringLiteral("notify-send"), {QStringLiteral("-a"), app, summary, body});
    send.waitForFinished(10000);
}

// A short tone with a title tag.
QString toneFile(const QString &folder, const QString &title, double seconds)
{
    const QString path = folder + QLatin1Char('/') + title + QStringLiteral(".wav");
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return {};
    sf_set_string(file, SF_STR_TITLE, title.toUtf8().constData());
    sf_set_string(file, SF_STR_ARTIST, "Test Artist");
    QList<short> samples(qsizetype(seconds * info.samplerate));
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = short(3000 * std::sin(double(i) * 0.3));
    sf_write_short(file, samples.data(), samples.size());
    sf_close(file);
    return path;
}

} // namespace

class BannerLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ownsNotifications()) {
            daemon.setProgram(QStringLiteral("dunst"));
            daemon.setStandardOutputFile(QProcess::nullDevice());
            daemon.setStandardErrorFile(QProcess::nullDevice());
            daemon.start();
            ASSERT_TRUE(daemon.waitForStarted(10000)) << "dunst is not installed (scripts/install-deps)";
            ASSERT_TRUE(spinUntil([] { return ownsNotifications(); }, 15000)) << "dunst did not take the bus name";
        }
    }
    void TearDown() override
    {
        NotificationBanners::shared().pages({}, {}, {}, false);
        stopProcess(daemon);
    }

    // Asks as the observation passes do, several times a second, until a page holds `text`.
    static QList<OpenPage> askUntil(const QStringList &apps, const QStringList &hosts, bool all, const QString &text)
    {
        QList<OpenPage> pages;
        spinUntil(
            [&] {
                pages = NotificationBanners::shared().pages(apps, hosts, {QStringLiteral("Chromium")}, all);
                return std::any_of(pages.cbegin(), pages.cend(),
                                   [&](const OpenPage &p) { return p.captured && p.captured->contains(text); });
            },
            20000);
        return pages;
    }

    QProcess daemon;
};

TEST_F(BannerLiveTest, SentBannersBecomePagesPerApplicationForAllAndPerSite)
{
    // Start listening before anything is sent.
    NotificationBanners::shared().pages({QStringLiteral("Mail App")}, {QStringLiteral("shop.example")}, {QStringLiteral("Chromium")}, true);
    notify(QStringLiteral("Mail App"), QStringLiteral("New message"), QStringLiteral("From a friend"));
    notify(QStringLiteral("Chromium"), QStringLiteral("Order placed"), QStringLiteral("shop.example\n\nOrder 77"));
    const QList<OpenPage> pages = askUntil({QStringLiteral("Mail App")}, {QStringLiteral("shop.example")}, true, QStringLiteral("Order 77"));
    QMap<QString, QString> byUrl;
    for (const OpenPage &page : pages)
        byUrl.insert(page.url.text(), page.captured.value_or(QString()));
    ASSERT_TRUE(byUrl.contains(QStringLiteral("notifications://app/mailapp")));
    EXPECT_TRUE(byUrl.value(QStringLiteral("notifications://app/mailapp")).contains(QStringLiteral("Mail App \u2014 New message \u2014 From a friend")));
    EXPECT_FALSE(byUrl.value(QStringLiteral("notifications://app/mailapp")).contains(QStringLiteral("Order 77")));
    EXPECT_TRUE(byUrl.value(QStringLiteral("notifications://all/apps")).contains(QStringLiteral("New message")));
    EXPECT_TRUE(byUrl.value(QStringLiteral("notifications://all/apps")).contains(QStringLiteral("Order placed")));
    EXPECT_TRUE(byUrl.value(QStringLiteral("notifications://site/shop.example")).contains(QStringLiteral("Order 77")));

    // Asked for nothing, it stops reading the bus; asked again, it starts again.
    EXPECT_TRUE(NotificationBanners::shared().active());
    EXPECT_TRUE(NotificationBanners::shared().pages({}, {}, {}, false).isEmpty());
    EXPECT_FALSE(NotificationBanners::shared().active());
    NotificationBanners::shared().pages({QStringLiteral("Mail App")}, {}, {}, false);
    EXPECT_TRUE(NotificationBanners::shared().active());
}

TEST_F(BannerLiveTest, APlayersTrackChangeBecomesANowPlayingBanner)
{
    const QString player = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    ASSERT_FALSE(player.isEmpty()) << "mpv is not installed (scripts/install-deps)";
    QTemporaryDir folder;
    const QString first = toneFile(folder.path(), QStringLiteral("First Tune"), 1.5);
    const QString second = toneFile(folder.path(), QStringLiteral("Second Tune"), 20);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());

    NotificationBanners::shared().pages({}, {}, {}, true);
    QProcess mpv;
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.setStandardErrorFile(QProcess::nullDevice());
    mpv.start(player, {QStringLiteral("--no-video"), QStringLiteral("--ao=null"), QStringLiteral("--no-config"),
                       QStringLiteral("--script=/etc/mpv/scripts/mpris.so"), first, second});
    ASSERT_TRUE(mpv.waitForStarted(10000));
    const QList<OpenPage> pages = askUntil({}, {}, true, QStringLiteral("Second Tune"));
    stopProcess(mpv);
    ASSERT_EQ(pages.size(), 1);
    // The player names the track before its tags are read; the file's name carries the title too.
    const QStringList lines = pages.constFirst().captured->split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.constLast().contains(QStringLiteral(" \u2014 mpv \u2014 Second Tune"))) << qPrintable(lines.constLast());
}
