// A content watcher on the real road: Debian's chromium shows a loopback page whose text the page itself
// rewrites, the engine's loops read it through the session's accessibility bus on the system clock, and
// the match is announced through the band and its sound on the session's display and null sink.

#include "LiveEngine.h"
#include "LiveSubjects.h"
#include "support/StubServer.h"

#include "alerts/StripeWindow.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The page fetches its one line from the server three times a second.
const char *ordersPage = "<!doctype html><html><head><meta charset=utf-8><title>Orders</title></head><body><main>"
                         "<p id=line>Nenhuma venda hoje</p></main><script>setInterval(async () => {"
                         " const r = await fetch('/line'); document.getElementById('line').textContent = await r.text();"
                         "}, 300);</script></body></html>";

} // namespace

TEST(ContentLiveTest, ChromiumShowingTheWatchedWordsRaisesOneAlertAndAnUnchangedPageNothingMore)
{
    if (Browser::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    std::atomic<bool> ordered{false};
    StubServer server;
    ASSERT_TRUE(server.isListening());
    server.route("GET", QStringLiteral("/orders"),
                 StubReply::text(200, ordersPage).withHeader("Content-Type", "text/html; charset=utf-8"));
    server.route("GET", QStringLiteral("/line"), [&ordered](const StubRequest &) {
        return StubReply::text(200, ordered ? QByteArray("Novo pedido #7 pago") : QByteArray("Nenhuma venda hoje"))
            .withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    const QString orders = server.url().toString() + QStringLiteral("/orders");

    LiveEngine live;
    SiteVisitCenter &center = live.center;
    center.semanticContentMatches = [](SiteVisitRequest request, QString current, std::optional<QString> previous, double,
                                       std::optional<double>, double) -> QCoro::Task<QStringList> {
        co_return request.localMatch->matching(current, previous, false);
    };
    const std::optional<QUuid> id = center.watch(
        json::decode<SiteVisitRequest>(Json::parse(R"({"color":"#16A34A","host":"127.0.0.1","observation":"page_content",
            "semanticRequest":"new orders","localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pedido"}]}]}})")),
        false);
    ASSERT_TRUE(id);

    const QStringList &stages = live.stages;
    const QList<SiteVisitOccurrence> &visits = live.visits;

    Browser browser;
    browser.open(orders);
    browser.waitFor(orders);
    ASSERT_TRUE(spinUntil([&] { return !center.records().first().pageContents.empty(); }, 30000))
        << "the page's text was never read; status: " << center.statuses().value(*id).toStdString();
    EXPECT_TRUE(visits.isEmpty());

    ordered = true;
    ASSERT_TRUE(spinUntil([&] { return !visits.isEmpty(); }, 30000)) << "no alert; status: " << center.statuses().value(*id).toStdString();
    EXPECT_EQ(visits.first().url, orders);
    EXPECT_EQ(visits.first().monitorID, id);
    EXPECT_EQ(visits.first().reason, QStringLiteral("Novo pedido #7 pago"));
    EXPECT_EQ(center.records().first().visits, 1);
    ASSERT_TRUE(spinUntil([&] { return stages.contains(QStringLiteral("visual_presented")); }, 10000)) << stages.join(',').toStdString();
    EXPECT_TRUE(stages.contains(QStringLiteral("audio_started"))) << stages.join(',').toStdString();
    ASSERT_FALSE(live.overlay.windows().isEmpty());
    EXPECT_TRUE(live.overlay.windows().first()->isVisible());

    // The page keeps being read and rewritten with the same line: no second alert.
    const std::optional<double> verified = center.records().first().lastVerifiedAt;
    ASSERT_TRUE(spinUntil([&] { return center.records().first().lastVerifiedAt > verified; }, 10000));
    spin(2000);
    EXPECT_EQ(visits.size(), 1);
}
