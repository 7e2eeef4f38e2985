// The DevTools message layer over an in-memory transport, and the pipe transport over real pipes.
#include "platform/DevToolsConnection.h"
#include "platform/DevToolsPipe.h"
#include "support/Coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Keeps what the connection sends; the test plays the browser.
class MemoryTransport final : public DevToolsTransport
{
public:
    void send(const QByteArray &message) override { sent.append(QJsonDocument::fromJson(message).object()); }
    bool isOpen() const override { return open; }
    void close() override
    {
        if (std::exchange(open, false))
            emit closed();
    }
    void deliver(const QJsonObject &message) { emit messageReceived(QJsonDocument(message).toJson()); }

    QList<QJsonObject> sent;
    bool open = true;
};

struct Fixture : ::testing::Test
{
    MemoryTransport *transport = new MemoryTransport;
    DevToolsConnection connection{transport};

    // Starts a command and returns its outcome holder; the test answers it.
    template<typename T>
    struct Outcome
    {
        std::optional<T> value;
        std::optional<DevToolsError> error;
        bool done = false;
    };
    template<typename T>
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
    {
        try {
            out->value = co_await std::move(task);
        } catch (const DevToolsError &e) {
            out->error = e;
        }
        out->done = true;
    }
    template<typename T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<Outcome<T>>();
        drivers.push_back(drive<T>(std::move(task), out));
        return out;
    }
    std::vector<QCoro::Task<void>> drivers;
};

TEST_F(Fixture, RepliesReachTheirOwnCommandsWhateverTheOrder)
{
    auto first = start(connection.call("Target.getTargets"));
    auto second = start(connection.call("Runtime.evaluate", {{"expression", "1+1"}}, "S1"));
    ASSERT_EQ(transport->sent.size(), 2);
    const QJsonObject sentSecond = transport->sent[1];
    EXPECT_EQ(sentSecond["method"].toString(), "Runtime.evaluate");
    EXPECT_EQ(sentSecond["sessionId"].toString(), "S1");
    EXPECT_EQ(sentSecond["params"].toObject()["expression"].toString(), "1+1");
    EXPECT_FALSE(transport->sent[0].contains("sessionId"));
    EXPECT_NE(transport->sent[0]["id"], sentSecond["id"]);

    transport->deliver({{"id", sentSecond["id"]}, {"result", QJsonObject{{"value", 2}}}});
    transport->deliver({{"id", transport->sent[0]["id"]},
                        {"error", QJsonObject{{"code", -32601}, {"message", "'Target.getTargets' wasn't found"}}}});
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(second->value);
    EXPECT_EQ((*second->value)["value"].toInt(), 2);
    ASSERT_TRUE(first->error);
    EXPECT_EQ(first->error->kind(), DevToolsError::Kind::Reply);
    EXPECT_EQ(first->error->code(), -32601);
}

TEST_F(Fixture, ACommandWithoutAnswerTimesOutAndItsLateAnswerIsIgnored)
{
    auto slow = start(connection.call("Page.navigate", {}, {}, 50ms));
    ASSERT_TRUE(spinUntil([&] { return slow->done; }));
    ASSERT_TRUE(slow->error);
    EXPECT_EQ(slow->error->kind(), DevToolsError::Kind::TimedOut);
    EXPECT_EQ(slow->error->method(), "Page.navigate");

    auto next = start(connection.call("Page.reload"));
    transport->deliver({{"id", transport->sent[0]["id"]}, {"result", QJsonObject{}}});
    transport->deliver({{"id", transport->sent[1]["id"]}, {"result", QJsonObject{{"ok", true}}}});
    ASSERT_TRUE(spinUntil([&] { return next->done; }));
    ASSERT_TRUE(next->value);
    EXPECT_TRUE((*next->value)["ok"].toBool());
}

TEST_F(Fixture, ClosingFailsEveryPendingCommandAndEventWaitAndLaterCommands)
{
    auto pending = start(connection.call("Page.navigate"));
    auto waiting = start(connection.nextEvent("Page.loadEventFired", "S1"));
    bool closedSeen = false;
    QObject::connect(&connection, &DevToolsConnection::closed, [&] { closedSeen = true; });
    transport->close();
    auto after = start(connection.call("Page.reload"));
    ASSERT_TRUE(spinUntil([&] { return pending->done && waiting->done && after->done; }));
    for (const auto &error : {pending->error, waiting->error, after->error}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), DevToolsError::Kind::Closed);
    }
    EXPECT_TRUE(closedSeen);
    EXPECT_EQ(transport->sent.size(), 1);
}

TEST_F(Fixture, DestroyingTheConnectionFailsWhatWaits)
{
    auto *owned = new DevToolsConnection(new MemoryTransport);
    auto pending = start(owned->call("Page.navigate"));
    delete owned;
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    ASSERT_TRUE(pending->error);
    EXPECT_EQ(pending->error->kind(), DevToolsError::Kind::Closed);
}

TEST_F(Fixture, EventsGoToTheWaiterOfTheirSessionThatAcceptsThem)
{
    QList<DevToolsEvent> seen;
    QObject::connect(&connection, &DevToolsConnection::event, [&](const DevToolsEvent &e) { seen.append(e); });
    const DevToolsSession session(&connection, "S2");
    auto isolated = start(session.nextEvent("Runtime.executionContextCreated", [](const QJsonObject &p) {
        return p["context"].toObject()["name"].toString() == "ours";
    }));
    auto context = [](const char *name, int id) {
        return QJsonObject{{"context", QJsonObject{{"name", name}, {"id", id}}}};
    };
    transport->deliver({{"method", "Runtime.executionContextCreated"}, {"params", context("ours", 1)}, {"sessionId", "S1"}});
    transport->deliver({{"method", "Runtime.executionContextCreated"}, {"params", context("", 2)}, {"sessionId", "S2"}});
    transport->deliver({{"method", "Runtime.executionContextCreated"}, {"params", context("ours", 3)}, {"sessionId", "S2"}});
    ASSERT_TRUE(spinUntil([&] { return isolated->done; }));
    ASSERT_TRUE(isolated->value);
    EXPECT_EQ(isolated->value->params["context"].toObject()["id"].toInt(), 3);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].sessionId, "S1");

    auto none = start(session.nextEvent("Page.loadEventFired", {}, 30ms));
    ASSERT_TRUE(spinUntil([&] { return none->done; }));
    ASSERT_TRUE(none->error);
    EXPECT_EQ(none->error->kind(), DevToolsError::Kind::TimedOut);
}

// The page readers talk to browsers from threads of their own, waiting in a local event loop while the
// main thread may be busy or waiting for them.
TEST(DevToolsOnAThread, ACommandIsResumedOnItsOwnThreadWhileTheMainThreadIsBlocked)
{
    struct Seen
    {
        bool done = false;
        bool timedOut = false;
        QThread *resumedOn = nullptr;
    };
    auto seen = std::make_shared<Seen>();
    QThread *worker = QThread::create([seen] {
        auto *transport = new MemoryTransport;
        DevToolsConnection connection(transport);
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        auto waitFor = [](DevToolsConnection *c, std::shared_ptr<Seen> out, QEventLoop *loop) -> QCoro::Task<void> {
            try {
                co_await c->call("Target.getTargets", {}, {}, 50ms);
            } catch (const DevToolsError &e) {
                out->timedOut = e.kind() == DevToolsError::Kind::TimedOut;
            }
            out->resumedOn = QThread::currentThread();
            out->done = true;
            loop->quit();
        };
        QCoro::Task<void> task = waitFor(&connection, seen, &loop);
        loop.exec();
    });
    worker->start();
    // The main thread takes no events until the worker is done.
    const bool finished = worker->wait(10000);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(seen->done) << "the command's coroutine was never resumed on its thread";
    EXPECT_TRUE(seen->timedOut);
    EXPECT_EQ(seen->resumedOn, worker);
    delete worker;
}

struct Pipes
{
    int toUs[2];
    int toBrowser[2];
    Pipes()
    {
        EXPECT_EQ(::pipe2(toUs, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(toBrowser, O_CLOEXEC), 0);
    }
};

TEST(DevToolsPipe, SplitsMessagesAtNulBytesAcrossReadsAndFramesWhatItSends)
{
    Pipes pipes;
    DevToolsPipe pipe(pipes.toUs[0], pipes.toBrowser[1]);
    QList<QByteArray> received;
    bool closed = false;
    QObject::connect(&pipe, &DevToolsPipe::messageReceived, [&](const QByteArray &m) { received.append(m); });
    QObject::connect(&pipe, &DevToolsPipe::closed, [&] { closed = true; });

    const QByteArray big(30000, 'x'); // below the pipe's capacity: this thread writes it
    const QByteArray stream = QByteArray("{\"id\":1}") + '\0' + "{\"method\":" + '\0' + "{\"a\":\"" + big;
    ASSERT_EQ(::write(pipes.toUs[1], stream.constData(), stream.size()), stream.size());
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    ASSERT_EQ(::write(pipes.toUs[1], "\"}\0", 3), 3);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0], "{\"id\":1}");
    EXPECT_EQ(received[1], "{\"method\":");
    EXPECT_EQ(received[2], "{\"a\":\"" + big + "\"}");

    pipe.send("{\"id\":7}");
    char out[16] = {};
    ASSERT_EQ(::read(pipes.toBrowser[0], out, sizeof out), 9);
    EXPECT_EQ(QByteArray(out, 9), QByteArray("{\"id\":7}") + '\0');

    ::close(pipes.toUs[1]);
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_FALSE(pipe.isOpen());
    ::close(pipes.toBrowser[0]);
}

TEST(DevToolsPipe, ALargeMessageIsWrittenWholeWhenTheReaderIsSlow)
{
    Pipes pipes;
    DevToolsPipe pipe(pipes.toUs[0], pipes.toBrowser[1]);
    const QByteArray big(1 << 20, 'y');
    pipe.send(big);
    QByteArray got;
    ::fcntl(pipes.toBrowser[0], F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(spinUntil([&] {
        char buffer[65536];
        const ssize_t n = ::read(pipes.toBrowser[0], buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        return got.size() == big.size() + 1;
    }));
    EXPECT_EQ(got.chopped(1), big);
    ::close(pipes.toUs[1]);
    ::close(pipes.toBrowser[0]);
}

} // namespace
