// Reply counts read from a stand-in embed page in Debian's chromium, and reported to the stub account
// server by the app model's observers.

#include "IntakeFixture.h"

#include "companions/XEmbedProbe.h"
#include "companions/XObserverCoordinator.h"
#include "platform/WebEngine.h"

#include <QTemporaryDir>

using namespace intake;

namespace {

// The public embed host and the post-data host, each a loopback server: the embed page asks the data
// host for its post the way the real page does, and the data host answers from `counts`.
struct XHosts
{
    XHosts()
    {
        embed.route("GET", QStringLiteral("/embed/Tweet.html"), [this](const StubRequest &) {
            if (holdEmbed)
                return StubReply::text(200, "<!doctype html><title>late</title>").held();
            const QByteArray ask = askForData ? QByteArray("fetch('") + data.url().toString().toUtf8()
                                                    + "/tweet-result?id=' + id + '&lang=en').catch(() => {});"
                                              : QByteArray();
            return StubReply::text(200, "<!doctype html><title>Post</title><script>const id = new "
                                        "URLSearchParams(location.search).get('id');"
                                        + ask + "</script>")
                .withHeader("Content-Type", "text/html");
        });
        data.route("GET", QStringLiteral("/tweet-result"), [this](const StubRequest &request) {
            const QString id = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id"));
            StubReply reply = dataStatus == 200
                                  ? StubReply::json(Json{{"id_str", (answeredId.isEmpty() ? id : answeredId).toStdString()},
                                                         {"conversation_count", counts.value(id)}})
                                  : StubReply::text(dataStatus);
            return reply.withHeader("Access-Control-Allow-Origin", "*");
        });
    }
    int dataReads() const { return int(data.requestsTo("GET", "/tweet-result").size()); }

    StubServer embed;
    StubServer data;
    QHash<QString, qint64> counts;
    int dataStatus = 200;
    QString answeredId;
    bool askForData = true;
    bool holdEmbed = false;
};

qint64 readCount(XEmbedProbe &probe, const QString &postId)
{
    return runTask(probe.replyCount(postId), 60000);
}

std::optional<XEmbedProbeError::Kind> failureOf(XEmbedProbe &probe, const QString &postId)
{
    try {
        runTask(probe.replyCount(postId), 60000);
    } catch (const XEmbedProbeError &error) {
        return error.kind();
    }
    return std::nullopt;
}

class XProbeLive : public ::testing::Test
{
protected:
    XEmbedProbe::Options options()
    {
        return XEmbedProbe::Options{&engine, &clock, hosts.embed.url(), hosts.data.url()};
    }

    QTemporaryDir profile;
    WebEngine engine{WebEngine::Options{profile.path() + QStringLiteral("/browser")}};
    ManualClock clock;
    XHosts hosts;
};

} // namespace

TEST_F(XProbeLive, ReadsTheCountKeepsThePageAfterASuccessAndDropsItAfterAFailure)
{
    XEmbedProbe probe(options());
    hosts.counts = {{QStringLiteral("111"), 5}, {QStringLiteral("222"), 0}};
    EXPECT_EQ(readCount(probe, QStringLiteral("111")), 5);
    EXPECT_EQ(probe.loadedPostId(), QStringLiteral("111"));
    EXPECT_EQ(probe.pageLoads(), 1);
    const int dataReads = hosts.dataReads();

    // The same post again: the script runs in the loaded page and fetches the data anew.
    hosts.counts[QStringLiteral("111")] = 7;
    EXPECT_EQ(readCount(probe, QStringLiteral("111")), 7);
    EXPECT_EQ(probe.pageLoads(), 1);
    EXPECT_EQ(hosts.dataReads(), dataReads + 1);

    // Another post loads its own page in the same browsing context.
    EXPECT_EQ(readCount(probe, QStringLiteral("222")), 0);
    EXPECT_EQ(probe.pageLoads(), 2);
    EXPECT_EQ(probe.loadedPostId(), QStringLiteral("222"));

    // Failures of the data end the read with their reason and drop the page.
    const QList<std::tuple<int, QString, XEmbedProbeError::Kind>> failures{
        {500, QString(), XEmbedProbeError::Kind::loadFailed},
        {200, QStringLiteral("999"), XEmbedProbeError::Kind::invalidResponse},
    };
    for (const auto &[status, answeredId, kind] : failures) {
        hosts.dataStatus = status;
        hosts.answeredId = answeredId;
        EXPECT_EQ(failureOf(probe, QStringLiteral("222")), kind) << status;
        EXPECT_FALSE(probe.hasPage());
        EXPECT_FALSE(probe.loadedPostId());
    }
    hosts.dataStatus = 200;
    hosts.answeredId.clear();

    // A page that never asks for its post's data: nothing to read, after about 6 s.
    hosts.askForData = false;
    EXPECT_EQ(failureOf(probe, QStringLiteral("222")), XEmbedProbeError::Kind::dataUnavailable);
    hosts.askForData = true;

    // Cancelling with nothing pending drops the loaded page: the next read loads it again.
    EXPECT_EQ(readCount(probe, QStringLiteral("111")), 7);
    const int loads = probe.pageLoads();
    probe.cancel();
    EXPECT_FALSE(probe.hasPage());
    EXPECT_EQ(readCount(probe, QStringLiteral("111")), 7);
    EXPECT_EQ(probe.pageLoads(), loads + 1);
}

TEST_F(XProbeLive, AReadIsAloneEndsAtItsDeadlineAndCanBeCalledOff)
{
    XEmbedProbe probe(options());
    hosts.holdEmbed = true;
    std::optional<XEmbedProbeError::Kind> first;
    bool done = false;
    auto read = [](XEmbedProbe *probe, std::optional<XEmbedProbeError::Kind> *kind, bool *done) -> QCoro::Task<void> {
        try {
            co_await probe->replyCount(QStringLiteral("333"));
        } catch (const XEmbedProbeError &error) {
            *kind = error.kind();
        }
        *done = true;
    };
    QCoro::Task<void> pending = read(&probe, &first, &done);
    EXPECT_EQ(failureOf(probe, QStringLiteral("444")), XEmbedProbeError::Kind::busy);
    ASSERT_TRUE(spinUntil([&] { return hosts.embed.heldCount() == 1; }, 60000));

    // The page never finishes loading: the read ends after 20 s, and the late page changes nothing.
    clock.advance(XEmbedProbe::readTimeout);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(first, XEmbedProbeError::Kind::timedOut);
    EXPECT_FALSE(probe.hasPage());
    hosts.embed.releaseHeld();
    spin(200);

    // A read called off ends with the cancellation.
    bool cancelled = false;
    auto cancellable = [](XEmbedProbe *probe, bool *cancelled) -> QCoro::Task<void> {
        try {
            co_await probe->replyCount(QStringLiteral("333"));
        } catch (const XProbeCancelled &) {
            *cancelled = true;
        }
    };
    QCoro::Task<void> second = cancellable(&probe, &cancelled);
    ASSERT_TRUE(spinUntil([&] { return hosts.embed.heldCount() == 1; }, 60000));
    probe.cancel();
    ASSERT_TRUE(spinUntil([&] { return cancelled; }));
    EXPECT_FALSE(probe.hasPage());
    hosts.embed.releaseHeld();
}

TEST_F(IntakeTest, RepliesOfAnXPostAreReportedToTheServerWithItsBackOff)
{
    QTemporaryDir profile;
    WebEngine engine{WebEngine::Options{profile.path() + QStringLiteral("/browser")}};
    XHosts hosts;
    hosts.counts = {{QStringLiteral("1234"), 3}};
    // The observers' own clocks, so that their waits are told apart from the model's.
    ManualClock observerClock;
    ManualClock probeClock;
    listWatchers(Json::array({watcher("x1",
                                      Json{{"provider", "http"},
                                           {"targetId", "1234"},
                                           {"http", {{"url", "https://x.com/a/status/1234"}, {"reader", "x_embed"}, {"intervalSeconds", 60}}}},
                                      Json::object(), true, Json{{"mode", "every_increment"}, {"metric", "replies"}})}));
    server.route("POST", QStringLiteral("/v1/rules/x1/observer-report"), StubReply::json(Json::object()));
    make(true, [&](AppModel::Dependencies &deps) {
        deps.xObservers = std::make_unique<XObserverCoordinator>(
            [&] {
                return std::make_shared<XEmbedProbe>(XEmbedProbe::Options{&engine, &probeClock, hosts.embed.url(), hosts.data.url()});
            },
            &observerClock);
    });
    const auto reports = [&] { return server.requestsTo("POST", "/v1/rules/x1/observer-report"); };
    startListening();
    ASSERT_TRUE(spinUntil([&] { return reports().size() == 1; }, 60000));
    EXPECT_EQ(reports().first().json(), (Json{{"status", "ok"}, {"revision", "2026-12-01T10:00:00Z"}, {"value", 3}}));
    // The delivered report reloaded the list; the unchanged rule kept its observation, which waits its interval.
    ASSERT_TRUE(spinUntil([&] { return observerClock.requestedSleeps() == QList<double>{60}; }, 30000));
    EXPECT_GE(monitorLoads(), 2);

    // The data fails and the server refuses the reports: each failure is reported, and the waits grow.
    hosts.dataStatus = 500;
    server.route("POST", QStringLiteral("/v1/rules/x1/observer-report"), StubReply::json(Json{{"message", "busy"}}, 500));
    for (int n = 2; n <= 4; ++n) {
        const QList<double> waits = observerClock.requestedSleeps();
        observerClock.advance(waits.last());
        ASSERT_TRUE(spinUntil([&] { return reports().size() == n; }, 60000)) << n;
        EXPECT_EQ(reports().last().json(), (Json{{"status", "error"}, {"revision", "2026-12-01T10:00:00Z"}, {"reason", "load_failed"}}));
        ASSERT_TRUE(spinUntil([&] { return observerClock.requestedSleeps().size() > waits.size(); }, 30000));
    }
    EXPECT_EQ(observerClock.requestedSleeps(), (QList<double>{60, 60, 120, 240}));
}
