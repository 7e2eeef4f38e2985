// A content watcher on the program's whole road: chromium shows a loopback page whose text the page
// itself rewrites; the watched words appearing become one band with its sound and one device event on
// the account server, and a reload that shows the same text raises nothing more.

#include "PageWatchingRoad.h"

#include <atomic>

using namespace intake;

namespace {

// The page shows its one line as served, fetches it again three times a second, and reloads itself
// once when the server asks it to.
QByteArray ordersPage(const char *line)
{
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>Orders</title></head><body><main>"
                      "<p id=line>")
        + line
        + "</p></main><script>setInterval(async () => {"
          " const line = await (await fetch('/line')).text();"
          " if (document.getElementById('line').textContent !== line) document.getElementById('line').textContent = line;"
          " if (await (await fetch('/reload')).text() === 'yes') location.reload();"
          "}, 300);</script></body></html>";
}

using ContentLiveTest = PageWatchingRoadTest;

} // namespace

TEST_F(ContentLiveTest, TheWatchedWordsAppearingRaiseOneBandAndDeviceEventAndAnUnchangedReloadNothingMore)
{
    std::atomic<bool> ordered{false};
    std::atomic<bool> reload{false};
    const auto line = [&ordered] { return ordered ? "Novo pedido #7 pago" : "Nenhuma venda hoje"; };
    site.route("GET", QStringLiteral("/orders"), [&line](const StubRequest &) { return html(ordersPage(line())); });
    site.route("GET", QStringLiteral("/line"), [&line](const StubRequest &) {
        return StubReply::text(200, line()).withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    site.route("GET", QStringLiteral("/reload"), [&reload](const StubRequest &) {
        return StubReply::text(200, reload.exchange(false) ? "yes" : "no").withHeader("Content-Type", "text/plain");
    });
    const QString orders = site.url().toString() + QStringLiteral("/orders");

    const SiteVisitsService::Record watcher = watchHere(Json{
        {"host", "127.0.0.1"},
        {"name", "Pedidos da loja"},
        {"color", "#2563EB"},
        {"durationMs", 4000},
        {"observation", "page_content"},
        {"semanticRequest", "novos pedidos"},
        {"localMatch", {{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", "pedido"}}})}}})}}},
    });
    ASSERT_TRUE(watcher.serverRuleId);
    const QString rule = *watcher.serverRuleId;
    SiteVisitCenter &engine = center();
    const auto status = [&] { return model->siteVisits().status(watcher.id).value_or(QString()).toStdString(); };

    Browser browser;
    browser.open(orders);
    browser.waitFor(orders);
    ASSERT_TRUE(spinUntil([&] { return !engine.storedRecords().first().pageContents.empty(); }, 30000))
        << "the page's text was never read; status: " << status();
    EXPECT_TRUE(deviceEvents(rule).isEmpty());

    ordered = true;
    const std::optional<Json> event = firstDeviceEvent(rule);
    ASSERT_TRUE(event) << "no device event; status: " << status();
    const Json &body = *event;
    EXPECT_EQ(body["title"], "127.0.0.1 · Pedidos da loja");
    EXPECT_EQ(body["message"], "Novo pedido #7 pago");
    const QString band = QString::fromStdString(body["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(band, QColor(0x25, 0x63, 0xEB)));
    EXPECT_EQ(watcherBands.value(band).body, QStringLiteral("Novo pedido #7 pago"));
    EXPECT_EQ(engine.storedRecords().first().visits, 1);

    // The page reloads and shows the same text: several readings after the band's turn, still the one
    // band and event.
    reload = true;
    ASSERT_TRUE(spinUntil([&] { return site.requestsTo("GET", "/orders").size() == 2; }, 30000)) << "the page did not reload";
    ASSERT_TRUE(spinUntil([&] { return overlayIdle(); }, 30000));
    int readings = 0;
    std::optional<double> verified = engine.storedRecords().first().lastVerifiedAt;
    ASSERT_TRUE(spinUntil([&] {
        if (engine.storedRecords().first().lastVerifiedAt != verified) {
            verified = engine.storedRecords().first().lastVerifiedAt;
            ++readings;
        }
        return readings >= 3;
    }, 30000)) << "the reloaded page was not read again; status: " << status();
    EXPECT_EQ(deviceEvents(rule).size(), 1);
    EXPECT_EQ(bandsAt(QStringLiteral("visual_presented")).join(QLatin1Char(',')).toStdString(), band.toStdString());
    EXPECT_EQ(bandsAt(QStringLiteral("audio_started")).join(QLatin1Char(',')).toStdString(), band.toStdString());
}
