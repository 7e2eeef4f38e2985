// The watchers of this computer beside a browser that keeps its pages to itself: a Chromium started with
// page accessibility (as its launcher does after the accessibility step) and one started without it show
// pages side by side, dunst shows banners. The first browser's page and a banner still raise their bands,
// each saying what matched and where, while the watcher of the second browser's site says to restart it.

#include "PageWatchingRoad.h"

#include <QDBusConnectionInterface>

#include <atomic>

using namespace intake;

namespace {

QByteArray linePage(const char *title, const char *line)
{
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>") + title
        + "</title></head><body><main><p id=line>" + line
        + "</p></main><script>setInterval(async () => {"
          " const line = await (await fetch('/line')).text();"
          " if (document.getElementById('line').textContent !== line) document.getElementById('line').textContent = line;"
          "}, 300);</script></body></html>";
}

Json containsRule(const char *word)
{
    return Json{{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", word}}})}}})}};
}

class HiddenBrowserLiveTest : public PageWatchingRoadTest
{
protected:
    void SetUp() override
    {
        PageWatchingRoadTest::SetUp();
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))) {
            daemon.setProgram(QStringLiteral("dunst"));
            daemon.setStandardOutputFile(QProcess::nullDevice());
            daemon.setStandardErrorFile(QProcess::nullDevice());
            daemon.start();
            ASSERT_TRUE(daemon.waitForStarted(10000)) << "dunst is not installed (scripts/install-deps)";
            ASSERT_TRUE(spinUntil([] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
            }, 15000)) << "dunst did not take the bus name";
        }
    }
    void TearDown() override
    {
        PageWatchingRoadTest::TearDown();
        stopProcess(daemon);
    }

    QProcess daemon;
};

} // namespace

TEST_F(HiddenBrowserLiveTest, APageOfTheExposingBrowserAndABannerAlertWhileTheHiddenBrowsersWatcherSaysToRestartIt)
{
    std::atomic<bool> ordered{false};
    site.route("GET", QStringLiteral("/orders"), html(linePage("Orders", "Nenhuma venda hoje")));
    site.route("GET", QStringLiteral("/line"), [&ordered](const StubRequest &) {
        return StubReply::text(200, ordered ? "Novo pedido #7 pago" : "Nenhuma venda hoje")
            .withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    site.route("GET", QStringLiteral("/news"), html(linePage("News", "Manchetes do dia")));
    const QString orders = site.url().toString() + QStringLiteral("/orders");
    // "news.localhost" (the loopback, to Chromium) is the hidden browser's site, "127.0.0.1" the exposing one's.
    const QString news = QStringLiteral("http://news.localhost:%1/news").arg(site.port());

    const SiteVisitsService::Record shop = watchHere(Json{
        {"host", "127.0.0.1"},
        {"name", "Pedidos da loja"},
        {"color", "#2563EB"},
        {"durationMs", 3000},
        {"observation", "page_content"},
        {"semanticRequest", "novos pedidos"},
        {"localMatch", containsRule("pedido")},
    });
    const SiteVisitsService::Record hiddenSite = watchHere(Json{
        {"host", "news.localhost"},
        {"name", "Manchetes"},
        {"color", "#9333EA"},
        {"observation", "page_content"},
        {"semanticRequest", "manchetes"},
        {"localMatch", containsRule("urgente")},
    });
    const SiteVisitsService::Record banners = watchHere(Json{
        {"app", "notify-send"},
        {"name", "Implantação"},
        {"color", "#16A34A"},
        {"durationMs", 3000},
        {"observation", "page_content"},
        {"semanticRequest", "avisos de implantação"},
        {"localMatch", containsRule("rollout")},
    });
    ASSERT_TRUE(shop.serverRuleId && hiddenSite.serverRuleId && banners.serverRuleId);
    SiteVisitCenter &engine = center();
    const auto status = [&](const QUuid &id) { return model->siteVisits().status(id).value_or(QString()); };

    // Side by side: a page covered by another window is not laid out again, nor its text updated.
    Browser exposing({QStringLiteral("--window-position=0,200"), QStringLiteral("--window-size=900,700")});
    exposing.open(orders);
    exposing.waitFor(orders);
    Browser hiding({QStringLiteral("--window-position=960,200"), QStringLiteral("--window-size=900,700")}, false);
    hiding.open(news);
    ASSERT_TRUE(spinUntil([&] { return site.requestsTo("GET", "/news").size() >= 1; }, 60000)) << "the hidden browser did not load its page";

    const QString restart = expected(
        "O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir (ou no menu "
        "do Tollbeck na bandeja) e reinicie o Chromium.",
        "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck's tray menu), then "
        "restart Chromium.");
    EXPECT_TRUE(spinUntil([&] { return status(hiddenSite.id) == restart; }, 60000)) << status(hiddenSite.id).toStdString();
    EXPECT_NE(status(banners.id), restart) << "banners are not a browser's pages";

    // The exposing browser's page is read meanwhile: its watched words raise the band and the device event.
    const auto shopRecord = [&] { return engine.storedRecords().first(); };
    ASSERT_TRUE(spinUntil([&] { return !shopRecord().pageContents.empty(); }, 30000))
        << "the exposing browser's page was never read; status: " << status(shop.id).toStdString();
    ordered = true;
    const std::optional<Json> order = firstDeviceEvent(*shop.serverRuleId);
    ASSERT_TRUE(order) << "no device event for the page; status: " << status(shop.id).toStdString();
    EXPECT_EQ((*order)["message"], "Novo pedido #7 pago");
    const QString orderBand = QString::fromStdString((*order)["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(orderBand, QColor(0x25, 0x63, 0xEB)));
    ASSERT_TRUE(spinUntil([&] { return overlayIdle(); }, 30000));

    // A banner with the watched word: its band says where it came from and what it says.
    QProcess send;
    send.start(QStringLiteral("notify-send"), {QStringLiteral("Build finished"), QStringLiteral("rollout started on eu-west")});
    ASSERT_TRUE(send.waitForFinished(10000));
    const std::optional<Json> banner = firstDeviceEvent(*banners.serverRuleId);
    ASSERT_TRUE(banner) << "no device event for the banner; status: " << status(banners.id).toStdString();
    EXPECT_EQ((*banner)["title"], "notify-send · Implantação");
    EXPECT_EQ((*banner)["message"], "Build finished: rollout started on eu-west");
    const QString bannerBand = QString::fromStdString((*banner)["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(bannerBand, QColor(0x16, 0xA3, 0x4A)));
    EXPECT_EQ(watcherBands.value(bannerBand).title, QStringLiteral("notify-send"));
    EXPECT_EQ(watcherBands.value(bannerBand).body, QStringLiteral("Build finished: rollout started on eu-west"));
    ASSERT_FALSE(model->siteVisits().history().isEmpty());
    EXPECT_EQ(model->siteVisits().history().first().title.value_or(QString()), QStringLiteral("notify-send · Implantação"));

    // All along, the hidden browser's site could not be read.
    EXPECT_EQ(status(hiddenSite.id), restart);
    EXPECT_TRUE(deviceEvents(*hiddenSite.serverRuleId).isEmpty());
}
