// A visit watcher on the program's whole road: chromium navigates to the watched host, and the visit
// becomes one band with its sound and one device event on the account server.

#include "PageWatchingRoad.h"

#include <QDateTime>

using namespace intake;

namespace {

QByteArray page(const char *title)
{
    return QByteArray("<!doctype html><html><head><title>") + title + "</title></head><body><main><p>" + title
        + "</p></main></body></html>";
}

using PresenceLiveTest = PageWatchingRoadTest;

} // namespace

TEST_F(PresenceLiveTest, ChromiumNavigatingToAWatchedHostRaisesOneBandWithItsSoundAndOneDeviceEvent)
{
    site.route("GET", QStringLiteral("/start"), html(page("Start")));
    site.route("GET", QStringLiteral("/shop"), html(page("Shop")));
    // The same pages under two hosts: "localhost" is not watched, "127.0.0.1" is.
    const QString start = QStringLiteral("http://localhost:%1/start").arg(site.port());
    const QString shop = site.url().toString() + QStringLiteral("/shop");

    const SiteVisitsService::Record watcher =
        watchHere(Json{{"host", "127.0.0.1"}, {"name", "Loja de teste"}, {"color", "#16A34A"}, {"durationMs", 4000}});
    ASSERT_TRUE(watcher.serverRuleId);
    const QString rule = *watcher.serverRuleId;
    SiteVisitCenter &engine = center();

    Browser browser;
    browser.open(start);
    browser.waitFor(start);
    ASSERT_TRUE(spinUntil([&] { return engine.lastPassAt() && engine.storedRecords().first().seeded; }, 30000))
        << "the engine never accepted a pass with chromium's pages";
    EXPECT_TRUE(deviceEvents(rule).isEmpty());

    const double navigatedAt = QDateTime::currentSecsSinceEpoch() - 1;
    browser.open(shop, false);
    const std::optional<Json> event = firstDeviceEvent(rule);
    ASSERT_TRUE(event) << "no device event for " << shop.toStdString()
                       << "; status: " << model->siteVisits().status(watcher.id).value_or(QString()).toStdString();
    const Json &body = *event;
    EXPECT_EQ(body["title"], "127.0.0.1 · Loja de teste");
    EXPECT_EQ(body["message"], expected("aberto neste computador", "opened on this computer").toStdString());
    const QDateTime occurredAt = QDateTime::fromString(QString::fromStdString(body["occurredAt"].get<std::string>()), Qt::ISODate);
    EXPECT_GE(occurredAt.toSecsSinceEpoch(), navigatedAt) << body["occurredAt"];
    EXPECT_LE(occurredAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());

    // The band of that very visit: its identifier is the event's key.
    const QString band = QString::fromStdString(body["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(band, QColor(0x16, 0xA3, 0x4A)));
    EXPECT_EQ(watcherBands.value(band).title, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(engine.storedRecords().first().visits, 1);
    EXPECT_EQ(engine.history().first().host, QStringLiteral("127.0.0.1"));

    // Still on the page through the passes of the next seconds, once the band's turn is over: no second visit.
    ASSERT_TRUE(spinUntil([&] { return overlayIdle(); }, 30000));
    const double seenBefore = engine.storedRecords().first().lastSeenAt.value_or(0);
    ASSERT_TRUE(spinUntil([&] { return engine.storedRecords().first().lastSeenAt.value_or(0) >= seenBefore + 3; }, 30000));
    EXPECT_EQ(deviceEvents(rule).size(), 1);
    EXPECT_EQ(bandsAt(QStringLiteral("visual_presented")).join(QLatin1Char(',')).toStdString(), band.toStdString());
}
