#include "platform/Clock.h"
#include "platform/Tasks.h"
#include "support/Coro.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A coroutine that sleeps on a clock and records how it woke.
QCoro::Task<void> sleepAndRecord(Clock *clock, double seconds, std::stop_token token, std::shared_ptr<int> outcome)
{
    const bool completed = co_await clock->sleep(seconds, token);
    *outcome = completed ? 1 : 0;
}

} // namespace

TEST(ManualClock, WakesSleepersInDeadlineOrderAsTimeAdvances)
{
    ManualClock clock;
    auto first = std::make_shared<int>(-1);
    auto second = std::make_shared<int>(-1);
    detach(sleepAndRecord(&clock, 2.0, {}, second), "test", "sleep");
    detach(sleepAndRecord(&clock, 1.0, {}, first), "test", "sleep");
    EXPECT_EQ(clock.sleepers(), 2);

    clock.advance(0.5);
    EXPECT_EQ(*first, -1);
    clock.advance(0.5);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, -1);
    clock.advance(5);
    EXPECT_EQ(*second, 1);
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_DOUBLE_EQ(clock.uptime(), 1006.0);
}

TEST(ManualClock, StopTokenEndsSleepEarly)
{
    ManualClock clock;
    std::stop_source source;
    auto outcome = std::make_shared<int>(-1);
    detach(sleepAndRecord(&clock, 30.0, source.get_token(), outcome), "test", "sleep");
    source.request_stop();
    ASSERT_TRUE(spinUntil([&] { return *outcome != -1; }));
    EXPECT_EQ(*outcome, 0);
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST(SystemClock, CancelledSleepResumesPromptly)
{
    std::stop_source source;
    auto outcome = std::make_shared<int>(-1);
    QElapsedTimer elapsed;
    elapsed.start();
    detach(sleepAndRecord(&Clock::system(), 60.0, source.get_token(), outcome), "test", "sleep");
    QTimer::singleShot(20, [&] { source.request_stop(); });
    ASSERT_TRUE(spinUntil([&] { return *outcome != -1; }, 5000));
    EXPECT_EQ(*outcome, 0);
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(SystemClock, ShortSleepCompletes)
{
    const bool completed = runCoro(Clock::system().sleep(0.01, {}));
    EXPECT_TRUE(completed);
}

namespace {

// An owner whose task must never touch it once it is gone.
class Owner : public QObject
{
public:
    explicit Owner(Clock &clock) : clock(clock) {}
    ~Owner() override { *alive = false; }

    void begin() { slot.start([this](std::stop_token t) { return run(QPointer<Owner>(this), t, alive, touched); }, "test", "owner"); }

    static QCoro::Task<void> run(QPointer<Owner> self, std::stop_token token, std::shared_ptr<bool> alive,
                                 std::shared_ptr<int> touched)
    {
        Clock &clock = self->clock;
        const quint64 generation = self->slot.generation();
        co_await clock.sleep(10, token);
        if (!self || token.stop_requested() || self->slot.generation() != generation)
            co_return;
        // Reached only with a live owner.
        EXPECT_TRUE(*alive);
        ++*touched;
    }

    Clock &clock;
    TaskSlot slot;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<int> touched = std::make_shared<int>(0);
};

} // namespace

TEST(TaskSlot, ReplacingATaskStopsTheOldOne)
{
    ManualClock clock;
    Owner owner(clock);
    owner.begin();
    owner.begin();
    spin(10);
    clock.advance(10);
    spin(10);
    EXPECT_EQ(*owner.touched, 1);
}

TEST(TaskSlot, DestroyedOwnerIsNeverTouched)
{
    ManualClock clock;
    auto owner = std::make_unique<Owner>(clock);
    auto touched = owner->touched;
    owner->begin();
    owner.reset();
    spin(10);
    clock.advance(20);
    spin(10);
    EXPECT_EQ(*touched, 0);
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST(TaskScope, EndingARoundStopsItsTasksAndNotTheNextRounds)
{
    TaskScope scope;
    TaskSlot first(scope);
    TaskSlot second(scope);
    const std::stop_token a = first.renew();
    const std::stop_token b = second.renew();
    const std::stop_token free = scope.token();
    second.cancel(); // a slot still stops its own task alone
    EXPECT_FALSE(a.stop_requested());
    EXPECT_FALSE(free.stop_requested());

    scope.end();
    EXPECT_TRUE(a.stop_requested());
    EXPECT_TRUE(b.stop_requested());
    EXPECT_TRUE(free.stop_requested());
    EXPECT_EQ(scope.round(), 1u);

    // Tasks started after the end belong to the next round, and the end of that round stops them.
    const std::stop_token next = first.renew();
    const std::stop_token nextFree = scope.token();
    EXPECT_FALSE(next.stop_requested());
    EXPECT_FALSE(nextFree.stop_requested());
    scope.end();
    EXPECT_TRUE(next.stop_requested());
    EXPECT_TRUE(nextFree.stop_requested());
}

TEST(TaskScope, ASlotsReplacedTaskIsNoLongerStoppedByTheScopeTwice)
{
    // The link of a replaced task goes with it: ending the round later stops only the current task.
    TaskScope scope;
    TaskSlot slot(scope);
    const std::stop_token old = slot.renew();
    const std::stop_token current = slot.renew();
    EXPECT_TRUE(old.stop_requested());
    EXPECT_FALSE(current.stop_requested());
    {
        TaskSlot gone(scope);
        (void)gone.renew();
    } // a slot destroyed before its scope leaves nothing behind that the end would touch
    scope.end();
    EXPECT_TRUE(current.stop_requested());
}

TEST(TaskScope, AnInnerScopeEndsWithItsOuterRoundAndWhenItGoes)
{
    TaskScope session;
    auto controller = std::make_unique<TaskScope>(session);
    TaskSlot slot(*controller);
    const std::stop_token free = controller->token();
    const std::stop_token slotted = slot.renew();
    session.end();
    EXPECT_TRUE(free.stop_requested());
    EXPECT_TRUE(slotted.stop_requested());

    // The next tasks belong to the session's next round: its end stops them, the inner scope's end too.
    const std::stop_token next = controller->token();
    const std::stop_token nextSlotted = slot.renew();
    EXPECT_FALSE(next.stop_requested());
    EXPECT_FALSE(nextSlotted.stop_requested());
    session.end();
    EXPECT_TRUE(next.stop_requested());
    EXPECT_TRUE(nextSlotted.stop_requested());

    const std::stop_token last = controller->token();
    const std::stop_token lastSlotted = slot.renew();
    controller->end();
    EXPECT_TRUE(last.stop_requested());
    EXPECT_TRUE(lastSlotted.stop_requested());
    EXPECT_FALSE(session.token().stop_requested()); // the outer scope goes on

    const std::stop_token orphan = controller->token();
    slot.cancel();
    controller.reset(); // a scope going stops what it started
    EXPECT_TRUE(orphan.stop_requested());
}

TEST(AwaitReply, StoppingAbortsTheReply)
{
    // A server that accepts and never answers.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    std::stop_source source;
    auto outcome = std::make_shared<int>(-1);
    auto wait = [](QNetworkReply *r, std::stop_token t, std::shared_ptr<int> out) -> QCoro::Task<void> {
        *out = (co_await awaitReply(r, t)) ? 1 : 0;
    };
    detach(wait(reply, source.get_token(), outcome), "test", "reply");
    QTimer::singleShot(50, [&] { source.request_stop(); });
    ASSERT_TRUE(spinUntil([&] { return *outcome != -1; }));
    EXPECT_EQ(*outcome, 0);
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
}
