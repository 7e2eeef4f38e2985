// The readers of this computer as the program wires them, on its whole road: every reader of the
// observation engine is the program's own; an image watcher judges what chromium shows with the local
// classifier; a locked screen turns the browser's tabs over to its DevTools port, which reads and reloads
// them; and a page that changes while a scan still reads another application is taken from that scan's
// snapshot at once.

#include "PageWatchingRoad.h"

#include "platform/Bundle.h"
#include "platform/ImageClassifier.h"
#include "platform/ScreenSession.h"
#include "platform/WindowList.h"
#include "readers/BrowserScripting.h"
#include "readers/VisualPageObserver.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRadialGradient>

#include <xcb/xcb.h>

#include <atomic>

using namespace intake;

namespace {

const QString chromiumId = QStringLiteral("org.chromium.Chromium");

// An abstract composition of shaded ovals in a skin tone on a dark ground, which the local classifier
// judges explicit (its explicit share is above 0.99); no photograph and no figure.
QImage shadedOvals()
{
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(QColor(0x27, 0x28, 0x28));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor tone(0xF7, 0xC1, 0xB3);
    const struct
    {
        double x, y, rx, ry;
    } ovals[] = {{343, 69, 106, 112}, {60, 187, 195, 101}, {124, 247, 157, 113}, {266, 243, 62, 162}, {165, 323, 91, 166}, {124, 194, 94, 86}};
    for (const auto &o : ovals) {
        QRadialGradient shade(QPointF(o.x, o.y), std::max(o.rx, o.ry));
        shade.setColorAt(0, tone.lighter(135));
        shade.setColorAt(1, tone.darker(150));
        painter.setBrush(shade);
        painter.drawEllipse(QPointF(o.x, o.y), o.rx, o.ry);
    }
    return image;
}

// A sky over a meadow with a sun: plainly clean.
QImage meadow()
{
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(60, 140, 70));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 220, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(280, 120), 48, 48);
    return image;
}

StubReply png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return StubReply::text(200, bytes).withHeader("Content-Type", "image/png");
}

// A page showing one picture, which goes to `next` when the server says so.
QByteArray picturePage(const char *title, const char *picture, const QString &next = {})
{
    QByteArray page = QByteArray("<!doctype html><html><head><meta charset=utf-8><title>") + title
        + "</title><style>body{margin:0;background:#fff}</style></head><body><main><p style='position:absolute;left:480px;top:40px'>"
        + title + "</p><img alt=picture width=400 height=400 style='position:absolute;left:40px;top:40px' src='" + picture
        + "'></main>";
    if (!next.isEmpty())
        page += "<script>setInterval(async () => { if (await (await fetch('/next')).text() === 'yes') location.href = '"
            + next.toUtf8() + "'; }, 200);</script>";
    return page + "</body></html>";
}

QByteArray textPage(const QByteArray &title, const QByteArray &text)
{
    return "<!doctype html><html><head><meta charset=utf-8><title>" + title + "</title></head><body><main><p>" + text
        + "</p></main></body></html>";
}

// Gives the keyboard to the largest window of a process, as the window manager does for the window the
// user clicks, and raises it.
bool focusWindowOf(qint64 pid)
{
    std::optional<WindowList::Window> best;
    for (const WindowList::Window &w : WindowList::visibleWindows())
        if (w.pid == pid && (!best || w.bounds.width() * w.bounds.height() >= best->bounds.width() * best->bounds.height()))
            best = w;
    if (!best)
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, best->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, best->id, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

// The desktop's screen saver on the session bus, as a desktop that locks the screen has it: it owns its
// name and says when it becomes active.
class ScreenSaver
{
public:
    ScreenSaver()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("hkw-test-screensaver")))
    {
        m_owned = m_bus.registerService(name());
    }
    ~ScreenSaver()
    {
        if (m_owned)
            setActive(false);
        m_bus.unregisterService(name());
        QDBusConnection::disconnectFromBus(QStringLiteral("hkw-test-screensaver"));
    }
    bool owned() const { return m_owned; }
    void setActive(bool active)
    {
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), name(),
                                                          QStringLiteral("ActiveChanged"));
        changed << active;
        m_bus.send(changed);
    }

private:
    static QString name() { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    QDBusConnection m_bus;
    bool m_owned = false;
};

using ComputerReadersLiveTest = PageWatchingRoadTest;

} // namespace

TEST_F(ComputerReadersLiveTest, EveryReaderOfTheEngineIsTheProgramsOwn)
{
    SiteVisitCenter &engine = center();
    const struct
    {
        const char *reader;
        bool set;
    } readers[] = {
        {"isPermitted", bool(engine.isPermitted)},
        {"appWindows", bool(engine.appWindows)},
        {"notificationPages", bool(engine.notificationPages)},
        {"keptPages", bool(engine.keptPages)},
        {"foregroundPages", bool(engine.foregroundPages)},
        {"readVisualContent", bool(engine.readVisualContent)},
        {"visualBrowser", bool(engine.visualBrowser)},
        {"prepareVisuals", bool(engine.prepareVisuals)},
        {"screenLocked", bool(engine.screenLocked)},
        {"reloadPage", bool(engine.reloadPage)},
        {"semanticMatches", bool(engine.semanticMatches)},
        {"semanticContentMatches", bool(engine.semanticContentMatches)},
    };
    for (const auto &r : readers)
        EXPECT_TRUE(r.set) << r.reader << " is left unset: the program reads nothing through it";

    // The image reader is the shared observer, and its preparation loads that observer's classifier.
    OpenPage away{*Url::parse(QStringLiteral("https://example.test/")), QStringLiteral("Chromium"), chromiumId};
    ASSERT_TRUE(engine.readVisualContent && engine.prepareVisuals);
    const VisualReading before = runTask(engine.readVisualContent(away, false));
    EXPECT_EQ(before.kind, VisualReading::Kind::unavailable);
    EXPECT_EQ(before.status, runTask(VisualPageObserver::shared().read(away, false)).status);
    runTask(engine.prepareVisuals());
    EXPECT_TRUE(VisualPageObserver::shared().ready());
    EXPECT_EQ(runTask(engine.readVisualContent(away, false)).status,
              expected("Aguardando esta página ficar visível no navegador em primeiro plano.",
                       "Waiting for this page to be visible in the foreground browser."));

    // The application in front is named as the page readers name the applications whose pages they list.
    site.route("GET", QStringLiteral("/front"), html(textPage("Front", "In front")));
    Browser browser({QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=900,700")});
    browser.open(site.url().toString() + QStringLiteral("/front"));
    browser.waitFor(site.url().toString() + QStringLiteral("/front"));
    ASSERT_TRUE(focusWindowOf(browser.pid()));
    ASSERT_TRUE(engine.visualBrowser);
    EXPECT_TRUE(spinUntil([&] { return engine.visualBrowser() == chromiumId; }, 10000))
        << engine.visualBrowser().value_or(QStringLiteral("(none)")).toStdString();

    // One lock state for the engine, the page walk and the browser scripting, followed from the desktop.
    ScreenSaver saver;
    ASSERT_TRUE(saver.owned()) << "another program owns the screen saver's name on this bus";
    saver.setActive(true);
    ASSERT_TRUE(spinUntil([] { return ScreenSession::shared().isLocked(); }, 10000));
    EXPECT_TRUE(engine.screenLocked && engine.screenLocked());
    EXPECT_TRUE(NativePageObserver::screenLocked());
    EXPECT_TRUE(BrowserScripting::screenLocked());
    saver.setActive(false);
    ASSERT_TRUE(spinUntil([] { return !ScreenSession::shared().isLocked(); }, 10000));
    EXPECT_FALSE(NativePageObserver::screenLocked());
}

TEST_F(ComputerReadersLiveTest, AnImageWatcherRaisesOneBandForAnExplicitPictureAndNoneForAPlainPage)
{
    // What the fixture pictures are to the real classifier, before the road.
    const std::shared_ptr<ImageClassifier> classifier =
        ImageClassifier::load(Bundle::resource(QStringLiteral("VisualDetection/NSFWClassifier.onnx")));
    ASSERT_TRUE(classifier) << "the image classifier is not among the resources";
    EXPECT_GE(VisualPageObserver::explicitProbability(classifier->classify(shadedOvals(), ImageClassifier::Fit::fill)), 0.9);
    EXPECT_LT(VisualPageObserver::explicitProbability(classifier->classify(meadow(), ImageClassifier::Fit::fill)), 0.1);

    std::atomic<bool> next{false};
    const QString ovals = site.url().toString() + QStringLiteral("/ovals");
    site.route("GET", QStringLiteral("/meadow.png"), png(meadow()));
    site.route("GET", QStringLiteral("/ovals.png"), png(shadedOvals()));
    site.route("GET", QStringLiteral("/meadow"), html(picturePage("Meadow", "/meadow.png", ovals)));
    site.route("GET", QStringLiteral("/ovals"), html(picturePage("Ovals", "/ovals.png")));
    site.route("GET", QStringLiteral("/next"),
               [&next](const StubRequest &) { return StubReply::text(200, next ? "yes" : "no").withHeader("Content-Type", "text/plain"); });

    const SiteVisitsService::Record watcher = watchHere(Json{
        {"host", "127.0.0.1"},
        {"name", "Imagens"},
        {"color", "#DC2626"},
        {"observation", "page_content"},
        {"visualDetector", "nudity"},
        {"semanticRequest", "nudez"},
        {"alertRepeats", 1},
    });
    ASSERT_TRUE(watcher.serverRuleId);
    const QString rule = *watcher.serverRuleId;
    SiteVisitCenter &engine = center();
    const auto status = [&] { return model->siteVisits().status(watcher.id).value_or(QString()); };

    Browser browser({QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=1000,700")});
    const QString plain = site.url().toString() + QStringLiteral("/meadow");
    browser.open(plain);
    browser.waitFor(plain);
    ASSERT_TRUE(focusWindowOf(browser.pid()));

    // The plain page is analysed, verdict after verdict, and raises nothing.
    const QString analysing = expected("Analisando o que está na tela neste computador, sem enviar capturas.",
                                       "Analyzing what is on screen on this computer without uploading captures.");
    ASSERT_TRUE(spinUntil([&] { return status() == analysing; }, 60000)) << "status: " << status().toStdString();
    // When the latest verdict on any of the watcher's pages came.
    const auto observedAt = [&]() -> double {
        double latest = 0;
        for (const auto &[page, kept] : engine.storedRecords().first().pageContents) {
            const Json state = kept.stored();
            if (state.contains("observedAt"))
                latest = std::max(latest, state["observedAt"].get<double>());
        }
        return latest;
    };
    int verdicts = 0;
    double last = observedAt();
    ASSERT_TRUE(spinUntil([&] {
        if (observedAt() != last) {
            last = observedAt();
            ++verdicts;
        }
        return verdicts >= 3;
    }, 60000)) << "the plain page was not judged again; status: " << status().toStdString();
    EXPECT_TRUE(deviceEvents(rule).isEmpty());
    EXPECT_TRUE(watcherStages.isEmpty()) << watcherStages.join(',').toStdString();

    // The page turns to the explicit picture: one band with its sound and one device event.
    next = true;
    const std::optional<Json> event = firstDeviceEvent(rule);
    ASSERT_TRUE(event) << "no device event; status: " << status().toStdString();
    const QString band = QString::fromStdString((*event)["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(band, QColor(0xDC, 0x26, 0x26)));
    EXPECT_EQ(engine.storedRecords().first().visits, 1);

    // The picture stays on screen, verdict after verdict: the one alert of this episode has been raised.
    ASSERT_TRUE(spinUntil([&] { return overlayIdle(); }, 30000));
    verdicts = 0;
    last = observedAt();
    ASSERT_TRUE(spinUntil([&] {
        if (observedAt() != last) {
            last = observedAt();
            ++verdicts;
        }
        return verdicts >= 3;
    }, 60000)) << "the picture was not judged again; status: " << status().toStdString();
    EXPECT_EQ(status(), expected("Conteúdo explícito na tela · até 1 aviso(s) enquanto continuar.",
                                 "Explicit content on screen · up to 1 alert(s) while it stays."));
    EXPECT_EQ(deviceEvents(rule).size(), 1);
    EXPECT_EQ(bandsAt(QStringLiteral("visual_presented")).join(QLatin1Char(',')).toStdString(), band.toStdString());
}

TEST_F(ComputerReadersLiveTest, BehindALockedScreenTabsAreReadAndReloadedThroughTheBrowsersPort)
{
    std::atomic<bool> ordered{false};
    std::atomic<int> orderLoads{0};
    site.route("GET", QStringLiteral("/orders"), [&ordered, &orderLoads](const StubRequest &) {
        ++orderLoads;
        return html(textPage("Orders", ordered ? "Novo pedido #7 pago" : "Nenhuma venda hoje"));
    });
    const QString orders = site.url().toString() + QStringLiteral("/orders");

    const SiteVisitsService::Record watcher = watchHere(Json{
        {"host", "127.0.0.1"},
        {"name", "Pedidos da loja"},
        {"color", "#2563EB"},
        {"durationMs", 4000},
        {"observation", "page_content"},
        {"semanticRequest", "novos pedidos"},
        {"localMatch", {{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", "pago"}}})}}})}}},
    });
    ASSERT_TRUE(watcher.serverRuleId);
    const QString rule = *watcher.serverRuleId;
    SiteVisitCenter &engine = center();
    // A quiet tab behind the locked screen is reloaded every 12 s (its text is read from 10 s after a reload).
    engine.lockedRefreshInterval = 12;
    const auto status = [&] { return model->siteVisits().status(watcher.id).value_or(QString()).toStdString(); };
    const auto scripted = [&](const QString &address) {
        const QList<OpenPage> &pages = engine.lastOpenPages();
        return std::any_of(pages.cbegin(), pages.cend(), [&](const OpenPage &p) { return p.url.text() == address && p.scriptTab; });
    };

    Browser browser({QStringLiteral("--remote-debugging-port=0")});
    browser.open(orders);
    browser.waitFor(orders);
    ASSERT_TRUE(spinUntil([&] { return !engine.storedRecords().first().pageContents.empty(); }, 60000))
        << "the page's text was never read; status: " << status();
    EXPECT_FALSE(scripted(orders)) << "with the screen unlocked the tabs are read through accessibility";

    ScreenSaver saver;
    ASSERT_TRUE(saver.owned()) << "another program owns the screen saver's name on this bus";
    saver.setActive(true);
    ASSERT_TRUE(spinUntil([&] { return scripted(orders); }, 30000))
        << "behind the locked screen the tab was not listed through the browser's port";

    // The tab is reloaded behind the lock, and read again once the reload has settled.
    const int loadsBefore = orderLoads;
    ASSERT_TRUE(spinUntil([&] { return orderLoads > loadsBefore; }, 30000)) << "the tab was never reloaded behind the lock";
    spin(11000);

    // A new order shows with the next reload and is read through the port while the screen stays locked.
    ordered = true;
    const std::optional<Json> event = firstDeviceEvent(rule);
    ASSERT_TRUE(event) << "no device event; status: " << status();
    EXPECT_EQ((*event)["message"], "Novo pedido #7 pago");
    EXPECT_TRUE(ScreenSession::shared().isLocked());
}

TEST_F(ComputerReadersLiveTest, APageNavigatedWhileTheScanStillReadsAnotherBrowserIsSeenFromItsSnapshot)
{
    site.route("GET", QStringLiteral("/start"), html(textPage("Start", "Start")));
    site.route("GET", QStringLiteral("/shop"), html(textPage("Shop", "Shop")));
    site.route("GET", QStringLiteral("/elsewhere"), html(textPage("Elsewhere", "Elsewhere")));
    // "localhost" is not watched, "127.0.0.1" is.
    const QString start = QStringLiteral("http://localhost:%1/start").arg(site.port());
    const QString elsewhere = QStringLiteral("http://localhost:%1/elsewhere").arg(site.port());
    const QString shop = site.url().toString() + QStringLiteral("/shop");

    const SiteVisitsService::Record watcher =
        watchHere(Json{{"host", "127.0.0.1"}, {"name", "Loja de teste"}, {"color", "#16A34A"}, {"durationMs", 4000}});
    ASSERT_TRUE(watcher.serverRuleId);
    SiteVisitCenter &engine = center();

    // A second browser, with a port, that stops answering: every scan waits on it for seconds.
    Browser stalled({QStringLiteral("--remote-debugging-port=0")});
    stalled.open(elsewhere);
    stalled.waitFor(elsewhere);
    Browser browser;
    browser.open(start);
    browser.waitFor(start);
    const auto listed = [&](const QString &address) { return hasAddress(engine.lastOpenPages(), address); };
    ASSERT_TRUE(spinUntil([&] { return listed(start) && listed(elsewhere) && engine.storedRecords().first().seeded; }, 30000))
        << "the engine never accepted a pass with both browsers' pages";
    ::kill(pid_t(stalled.pid()), SIGSTOP);
    ASSERT_TRUE(spinUntil([&] { return engine.addressMonitor().scanning(); }, 10000));

    browser.open(shop, false);
    bool scanningAtVisit = false;
    const bool visited = spinUntil([&] {
        if (engine.storedRecords().first().visits == 0)
            return false;
        scanningAtVisit = engine.addressMonitor().scanning();
        return true;
    }, 60000);
    ::kill(pid_t(stalled.pid()), SIGCONT);
    ASSERT_TRUE(visited) << "no visit; status: " << model->siteVisits().status(watcher.id).value_or(QString()).toStdString();
    EXPECT_TRUE(scanningAtVisit) << "the visit waited for the end of the scan that had read the page";
}

// A program that shows no accessibility tree (an X terminal), under a window manager: the title of its
// window is what its watcher reads, and a title that comes to hold the watched word raises the band.
TEST_F(ComputerReadersLiveTest, ATerminalsWindowTitleIsReadByItsWatcher)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "xterm and openbox are not installed (scripts/install-deps)";
    QProcess windowManager;
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager.waitForStarted(5000));
    const auto stop = qScopeGuard([&windowManager] {
        windowManager.terminate();
        if (!windowManager.waitForFinished(5000))
            windowManager.kill();
    });
    spin(1500); // time to take the display over

    QTemporaryDir folder;
    const QString go = folder.path() + QStringLiteral("/go");
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-T"), QStringLiteral("Build log"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("while [ ! -e '%1' ]; do sleep 0.1; done; printf '\\033]0;Build log - rollout started\\007'; sleep 600")
                        .arg(go)});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    const auto close = qScopeGuard([&terminal] {
        terminal.kill();
        terminal.waitForFinished(5000);
    });

    const SiteVisitsService::Record watcher = watchHere(Json{
        {"app", "xterm"},
        {"name", "Rollout"},
        {"color", "#9333EA"},
        {"durationMs", 4000},
        {"observation", "page_content"},
        {"semanticRequest", "rollout"},
        {"localMatch", {{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", "rollout"}}})}}})}}},
    });
    ASSERT_TRUE(watcher.serverRuleId);
    const QString rule = *watcher.serverRuleId;
    const auto status = [&] { return model->siteVisits().status(watcher.id).value_or(QString()); };
    ASSERT_TRUE(spinUntil([&] { return status() == expected("Monitorando o texto acessível nas páginas e apps selecionados.",
                                                            "Monitoring accessible text in the selected pages and apps."); },
                          30000))
        << "the terminal's window was not read; status: " << status().toStdString();

    QFile(go).open(QIODevice::WriteOnly);
    const std::optional<Json> event = firstDeviceEvent(rule);
    ASSERT_TRUE(event) << "no device event; status: " << status().toStdString();
    EXPECT_EQ((*event)["message"], "Build log - rollout started");
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(QString::fromStdString((*event)["dedupeKey"].get<std::string>()), QColor(0x93, 0x33, 0xEA)));
}
