// The whole road from the account server's event stream to the band, on the real display with the
// session's sound server: the frame, the decision, the sound, the band on every screen, and the receipts
// the server gets back.

#include "IntakeFixture.h"

#include "alerts/OverlayController.h"
#include "alerts/SoundPlayer.h"
#include "alerts/StripeWindow.h"

#include <QGuiApplication>
#include <QScreen>

using namespace intake;

namespace {

class AlertRoadTest : public IntakeTest
{
protected:
    void startRoad(Json monitors)
    {
        listWatchers(std::move(monitors));
        make(false);
        startListening();
    }

    void push(const Json &frame) { server.pushEvent(QByteArray::fromStdString(frame.dump())); }

    bool bandsShowing(const QString &id) const
    {
        const auto &current = model->overlay().presentations().current;
        if (!current || current->id != id)
            return false;
        const QList<StripeWindow *> &windows = model->overlay().windows();
        if (windows.size() != QGuiApplication::screens().size())
            return false;
        for (StripeWindow *window : windows) {
            if (!window->isVisible())
                return false;
        }
        return true;
    }
};

} // namespace

TEST_F(AlertRoadTest, AFrameOnTheStreamBecomesABandWithItsSoundOnEveryScreen)
{
    startRoad(Json::array({watcher("r-sales")}));
    const QString id = newAlertId();
    push(alertFrame(id, QStringLiteral("r-sales"), QStringLiteral("Loja Centro"), QStringLiteral("Nova venda de R$ 240,00")));

    ASSERT_TRUE(spinUntil([&] { return bandsShowing(id); }));
    EXPECT_TRUE(model->overlay().sounds().isPlaying());
    EXPECT_GT(model->overlay().soundEndsAt().value_or(0), manualClock.uptime());
    ASSERT_TRUE(spinUntil([&] { return receipts(id).size() == 3; }));
    QStringList stages = receipts(id);
    stages.sort();
    EXPECT_EQ(stages, (QStringList{QStringLiteral("audio_started"), QStringLiteral("received"), QStringLiteral("visual_presented")}));
}

TEST_F(AlertRoadTest, AnAlertAlreadySeenIsDroppedAfterAReconnect)
{
    startRoad(Json::array({watcher("r-sales")}));
    const QString id = newAlertId();
    push(alertFrame(id, QStringLiteral("r-sales")));
    ASSERT_TRUE(spinUntil([&] { return bandsShowing(id); }));
    model->overlay().clear();

    server.closeStreams();
    ASSERT_TRUE(spinUntil([&] { return server.streamCount() == 0; }));
    spin(50);
    manualClock.advance(2);
    ASSERT_TRUE(server.waitForStreams(1));
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").last().header("last-event-id"), id.toUtf8());

    // The server sends the last alert again.
    log.clear();
    push(alertFrame(id, QStringLiteral("r-sales")));
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("dropped duplicate alert")) == 1; }));
    EXPECT_FALSE(model->overlay().presentations().current);
    spin(100);
    EXPECT_EQ(receipts(id).count(QStringLiteral("received")), 1);
}

// Paused, phone-only and headphone-conditional watchers end the road before the band; so does money
// another source has just told.
TEST_F(AlertRoadTest, FilteredAlertsEndTheRoadBeforeTheBand)
{
    startRoad(Json::array({
        watcher("r-paused", Json{{"provider", "stripe"}}, Json::object(), false),
        watcher("r-phone", Json{{"provider", "stripe"}}, Json{{"playOn", "phone"}}),
        watcher("r-with", Json{{"provider", "stripe"}}, Json{{"headphones", "with"}}),
        watcher("r-kept", Json{{"provider", "http"}, {"http", {{"url", "https://loja.exemplo.com.br/"}, {"intervalSeconds", 60}, {"reader", "kept_page"}}}}),
        watcher("r-device", Json{{"provider", "device"}, {"device", {{"runner", "mac"}, {"definition", {{"host", "exemplo.com.br"}}}}}}),
    }));
    route->setDefaultSink(std::nullopt); // speakers

    struct Case
    {
        const char *ruleId;
        const char *line;
        bool refresh;
    };
    const Case cases[] = {
        {"r-paused", "skipped alert of a paused watcher", false},
        {"r-phone", "skipped alert of a phone-only watcher", true},
        {"r-with", "skipped alert of a watcher that alerts only with headphones on or off", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ruleId);
        log.clear();
        spin(50);
        const int loads = monitorLoads();
        const QString id = newAlertId();
        push(alertFrame(id, QString::fromLatin1(c.ruleId)));
        ASSERT_TRUE(spinUntil([&] { return log.count(QString::fromLatin1(c.line)) == 1; }));
        ASSERT_TRUE(spinUntil([&] { return receipts(id) == QStringList{QStringLiteral("received")}; }));
        if (c.refresh) {
            ASSERT_TRUE(spinUntil([&] { return monitorLoads() == loads + 1; }));
        }
        spin(50);
        EXPECT_EQ(monitorLoads(), loads + (c.refresh ? 1 : 0));
        EXPECT_FALSE(model->overlay().presentations().current);
        EXPECT_TRUE(model->overlay().windows().isEmpty() || !model->overlay().windows().first()->isVisible());
    }

    const QString told = newAlertId();
    push(alertFrame(told, QStringLiteral("r-kept"), QStringLiteral("Venda"), QStringLiteral("R$ 99,90")));
    ASSERT_TRUE(spinUntil([&] { return bandsShowing(told); }));
    model->overlay().clear();
    manualClock.advance(60);
    log.clear();
    const QString echo = newAlertId();
    push(alertFrame(echo, QStringLiteral("r-device"), QStringLiteral("Pedido"), QStringLiteral("Pago: R$ 99,90")));
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("skipped the same money told twice")) == 1; }));
    EXPECT_FALSE(model->overlay().presentations().current);
}
