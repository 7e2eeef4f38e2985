// A presence watcher on the real road: the address monitor reads Debian's chromium over the session's
// accessibility bus, the engine's own loops run on the system clock, and the visit is announced through
// the band and its sound on the session's display and null sink.

#include "LiveEngine.h"
#include "LiveSubjects.h"
#include "support/StubServer.h"

#include "alerts/StripeWindow.h"

#include <gtest/gtest.h>

namespace {

StubReply page(const char *title)
{
    const QByteArray html = QByteArray("<!doctype html><html><head><title>") + title + "</title></head><body><main><p>" + title
        + "</p></main></body></html>";
    return StubReply::text(200, html).withHeader("Content-Type", "text/html; charset=utf-8");
}

} // namespace

TEST(PresenceLiveTest, ChromiumNavigatingToAWatchedHostRaisesOneVisitWithItsBandAndSound)
{
    if (Browser::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    StubServer server;
    ASSERT_TRUE(server.isListening());
    server.route("GET", QStringLiteral("/start"), page("Start"));
    server.route("GET", QStringLiteral("/shop"), page("Shop"));
    // The same server under two hosts: "localhost" is not watched, "127.0.0.1" is.
    const QString start = QStringLiteral("http://localhost:%1/start").arg(server.port());
    const QString shop = server.url().toString() + QStringLiteral("/shop");

    LiveEngine live;
    SiteVisitCenter &center = live.center;
    SiteVisitRequest request;
    request.color = QStringLiteral("#16A34A");
    request.host = QStringLiteral("127.0.0.1");
    const std::optional<QUuid> id = center.watch(request, false);
    ASSERT_TRUE(id);

    const QStringList &stages = live.stages;
    const QList<SiteVisitOccurrence> &visits = live.visits;

    Browser browser;
    browser.open(start);
    browser.waitFor(start);
    ASSERT_TRUE(spinUntil([&] { return center.lastPassAt() && center.records().first().seeded; }, 30000))
        << "the engine never accepted a pass with chromium's pages";
    EXPECT_TRUE(center.holdsSleep());
    EXPECT_TRUE(visits.isEmpty());

    browser.open(shop, false);
    ASSERT_TRUE(spinUntil([&] { return !visits.isEmpty(); }, 30000)) << "no visit for " << shop.toStdString();
    EXPECT_EQ(visits.first().url, shop);
    EXPECT_EQ(visits.first().monitorID, id);
    EXPECT_EQ(center.records().first().visits, 1);
    EXPECT_EQ(center.history().first().host, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(spinUntil([&] { return stages.contains(QStringLiteral("visual_presented")); }, 10000)) << stages.join(',').toStdString();
    EXPECT_TRUE(stages.contains(QStringLiteral("audio_started"))) << stages.join(',').toStdString();
    ASSERT_FALSE(live.overlay.windows().isEmpty());
    EXPECT_TRUE(live.overlay.windows().first()->isVisible());

    // still on the page: no second visit
    const double seenBefore = center.records().first().lastSeenAt.value_or(0);
    ASSERT_TRUE(spinUntil([&] { return center.records().first().lastSeenAt.value_or(0) > seenBefore; }, 10000));
    EXPECT_EQ(visits.size(), 1);
}
