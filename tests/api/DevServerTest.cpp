#include "ApiTestSupport.h"
#include "DevServer.h"
#include "QtPrinters.h"
#include "RunTask.h"
#include "Coro.h"

#include <gtest/gtest.h>

namespace {

// The development server's canned answers are what the real client accepts.
TEST(DevServer, CannedAnswersDecodeAndATestAlertReachesOpenStreams)
{
    MemoryDefaultsScope defaults;
    StubServer server;
    ASSERT_TRUE(server.isListening());
    DevServer dev(&server);
    auto client = clientOf(server, QStringLiteral("dev-9"));

    EXPECT_EQ(runTask(client->currentUser()).id, QStringLiteral("dev-9"));
    runTask(client->registerSurface(QStringLiteral("0.1.1")));
    EXPECT_EQ(dev.devices().size(), 1u);
    EXPECT_EQ(runTask(client->monitors()).size(), 2);
    EXPECT_EQ(runTask(client->plans()).plans.size(), 2);
    EXPECT_EQ(runTask(client->usage()).plan, QStringLiteral("free"));
    EXPECT_TRUE(runTask(client->alertHistory()).isEmpty());

    auto stream = runTask(client->alertStream(std::nullopt));
    ASSERT_TRUE(server.waitForStreams(1));
    const QString id = dev.pushTestAlert(QStringLiteral("Desktop test"));
    const auto event = runTask(stream->next());
    ASSERT_TRUE(event && event->alert);
    EXPECT_EQ(event->alert->id, id);
    EXPECT_EQ(event->alert->body, QStringLiteral("Desktop test"));
    const auto history = runTask(client->alertHistory());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].id, id);
    runTask(client->reportAlertReceipt(id, QStringLiteral("received"), 3));

    AppConfig config;
    config.apiBaseURL = server.url();
    config.devUserSub = QStringLiteral("dev-9");
    ApiClient anonymous(config, [] { return tokenAfterAwait(QString()); });
    try {
        runTask(anonymous.monitors());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 401);
    }
}

// A quiet stream stays open: the server's keep-alive comment lines reach the client before its idle
// time-out, and the stream still delivers the next alert.
TEST(DevServer, KeepAliveHoldsAQuietStreamOpen)
{
    MemoryDefaultsScope defaults;
    StubServer server;
    ManualClock clock;
    DevServer dev(&server, nullptr, clock);
    int streamRequests = 0;
    QObject::connect(&server, &StubServer::requestReceived, [&](const StubRequest &request) {
        streamRequests += request.path == "/v1/stream";
    });
    auto client = clientOf(server, QStringLiteral("dev-9"));
    ApiClient::Timeouts timeouts = client->timeouts();
    timeouts.streamIdle = 1.0;
    client->setTimeouts(timeouts);

    auto stream = runTask(client->alertStream(std::nullopt));
    ASSERT_TRUE(server.waitForStreams(1));
    // Three idle time-outs long, with the server's clock a keep-alive period ahead every 0.1 s.
    for (int i = 0; i < 30; ++i) {
        clock.advance(DevServer::keepAliveSeconds);
        spin(100);
    }
    EXPECT_EQ(server.streamCount(), 1);
    const QString id = dev.pushTestAlert(QStringLiteral("still here"));
    const auto event = runTask(stream->next());
    ASSERT_TRUE(event && event->alert);
    EXPECT_EQ(event->alert->id, id);
    EXPECT_EQ(streamRequests, 1);
}

} // namespace
