#include "companions/XObserverCoordinator.h"

#include "platform/Clock.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <coroutine>
#include <deque>
#include <variant>

namespace {

Monitor::Rule xRule(const QString &id = QStringLiteral("r1"), const QString &postId = QStringLiteral("1234"),
                    qint64 interval = 60, const QString &revision = QStringLiteral("v1"))
{
    Monitor::Rule rule;
    rule.id = id;
    rule.active = true;
    rule.updatedAt = revision;
    rule.source.provider = QStringLiteral("http");
    rule.source.targetId = postId;
    Monitor::Rule::Source::Http http;
    http.reader = QStringLiteral("x_embed");
    http.intervalSeconds = interval;
    rule.source.http = http;
    rule.trigger.mode = QStringLiteral("every_increment");
    rule.trigger.metric = QStringLiteral("replies");
    return rule;
}

QList<Monitor> listOf(const QList<Monitor::Rule> &rules)
{
    QList<Monitor> monitors;
    for (const Monitor::Rule &rule : rules)
        monitors.append(Monitor{rule});
    return monitors;
}

// A probe whose reads the test answers: a scripted outcome answers at once, otherwise the read waits
// until answer() or cancel(). Outcomes: a count, or a probe error.
class FakeProbe final : public XPostProbing
{
public:
    using Outcome = std::variant<qint64, XEmbedProbeError::Kind>;

    QCoro::Task<qint64> replyCount(QString postId) override
    {
        reads.append(postId);
        std::optional<Outcome> outcome;
        if (always) {
            outcome = *always;
        } else if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        }
        if (!outcome) {
            waiting = std::make_shared<Wait>();
            const std::shared_ptr<Wait> wait = waiting;
            // Named before it is awaited: GCC 12 destroys a temporary awaited in place twice, and with it
            // the awaiter's share of the wait.
            Awaiter awaiter{wait};
            co_await awaiter;
            if (wait->cancelled)
                throw XProbeCancelled();
            outcome = wait->outcome;
        }
        if (const auto *kind = std::get_if<XEmbedProbeError::Kind>(&*outcome))
            throw XEmbedProbeError(*kind);
        co_return std::get<qint64>(*outcome);
    }

    void cancel() override
    {
        ++cancels;
        if (waiting)
            std::exchange(waiting, {})->finish(true, {});
    }

    void answer(Outcome outcome)
    {
        if (waiting)
            std::exchange(waiting, {})->finish(false, outcome);
    }

    QStringList reads;
    int cancels = 0;
    std::deque<Outcome> script;
    std::optional<Outcome> always;
    bool pending() const { return bool(waiting); }

private:
    struct Wait
    {
        bool done = false;
        bool cancelled = false;
        Outcome outcome = qint64(0);
        std::coroutine_handle<> handle;
        void finish(bool cancel, Outcome result)
        {
            done = true;
            cancelled = cancel;
            outcome = result;
            if (handle)
                QMetaObject::invokeMethod(QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
        }
    };
    struct Awaiter
    {
        std::shared_ptr<Wait> wait;
        bool await_ready() const noexcept { return wait->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { wait->handle = h; }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<Wait> waiting;
};

QCoro::Task<bool> record(QList<XObserverResult> *into, bool answer, XObserverResult result)
{
    into->append(std::move(result));
    co_return answer;
}

class CoordinatorTest : public ::testing::Test
{
protected:
    CoordinatorTest()
        : coordinator([this] {
              auto probe = std::make_shared<FakeProbe>();
              probe->always = nextAlways;
              probes.append(probe);
              return probe;
          }, &clock)
    {
    }

    // The report: records every result and answers `accepts`.
    XObserversService::Report report(QList<XObserverResult> *into = nullptr)
    {
        QList<XObserverResult> *target = into ? into : &reports;
        return [this, target](XObserverResult result) { return record(target, accepts, std::move(result)); };
    }
    // The waits asked of the clock since the last call.
    QList<double> newWaits()
    {
        const QList<double> all = clock.requestedSleeps();
        const QList<double> fresh = all.mid(seenWaits);
        seenWaits = int(all.size());
        return fresh;
    }

    ManualClock clock;
    std::optional<FakeProbe::Outcome> nextAlways;
    QList<std::shared_ptr<FakeProbe>> probes;
    QList<XObserverResult> reports;
    bool accepts = true;
    int seenWaits = 0;
    XObserverCoordinator coordinator;
};

} // namespace

TEST(XObserverRuleTest, OnlyActiveReplyCountRulesOfTheEmbedReaderAreObserved)
{
    struct Case
    {
        const char *what;
        std::function<void(Monitor::Rule &)> change;
        std::optional<qint64> interval; // the observed interval; absent: not eligible
    };
    const QList<Case> cases{
        {"as made", [](Monitor::Rule &) {}, 60},
        {"interval 0", [](Monitor::Rule &r) { r.source.http->intervalSeconds = 0; }, 2},
        {"interval 1", [](Monitor::Rule &r) { r.source.http->intervalSeconds = 1; }, 2},
        {"negative interval", [](Monitor::Rule &r) { r.source.http->intervalSeconds = -30; }, 2},
        {"interval 2", [](Monitor::Rule &r) { r.source.http->intervalSeconds = 2; }, 2},
        {"paused", [](Monitor::Rule &r) { r.active = false; }, std::nullopt},
        {"provider in capitals", [](Monitor::Rule &r) { r.source.provider = QStringLiteral("HTTP"); }, std::nullopt},
        {"reader in capitals", [](Monitor::Rule &r) { r.source.http->reader = QStringLiteral("X_embed"); }, std::nullopt},
        {"no reader", [](Monitor::Rule &r) { r.source.http->reader.reset(); }, std::nullopt},
        {"no http source", [](Monitor::Rule &r) { r.source.http.reset(); }, std::nullopt},
        {"letter in the post id", [](Monitor::Rule &r) { r.source.targetId = QStringLiteral("12a4"); }, std::nullopt},
        {"empty post id", [](Monitor::Rule &r) { r.source.targetId = QString(); }, std::nullopt},
        {"no post id", [](Monitor::Rule &r) { r.source.targetId.reset(); }, std::nullopt},
        {"non-ASCII digit", [](Monitor::Rule &r) { r.source.targetId = QStringLiteral("12\u0663"); }, std::nullopt},
        {"threshold on replies", [](Monitor::Rule &r) { r.trigger.mode = QStringLiteral("threshold_once"); }, 60},
        {"increment on likes", [](Monitor::Rule &r) { r.trigger.metric = QStringLiteral("likes"); }, std::nullopt},
        {"increment without metric", [](Monitor::Rule &r) { r.trigger.metric.reset(); }, std::nullopt},
        {"every event, any metric", [](Monitor::Rule &r) {
             r.trigger.mode = QStringLiteral("every_event");
             r.trigger.metric = QStringLiteral("likes");
         }, 60},
        {"other mode", [](Monitor::Rule &r) { r.trigger.mode = QStringLiteral("schedule"); }, std::nullopt},
    };
    for (const Case &c : cases) {
        Monitor::Rule rule = xRule();
        c.change(rule);
        const std::optional<XObserverRule> observed = XObserverRule::from(rule);
        ASSERT_EQ(observed.has_value(), c.interval.has_value()) << c.what;
        if (observed)
            EXPECT_EQ(observed->intervalSeconds, *c.interval) << c.what;
    }
    const std::optional<XObserverRule> zeros = XObserverRule::from(xRule(QStringLiteral("r9"), QStringLiteral("00123")));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(*zeros, (XObserverRule{QStringLiteral("r9"), QStringLiteral("00123"), QStringLiteral("v1"), 60}));
}

TEST_F(CoordinatorTest, ReconcileKeepsCurrentObservationsAndRestartsChangedOnes)
{
    coordinator.reconcile(listOf({xRule(), xRule(QStringLiteral("r2"), QStringLiteral("99"))}), report());
    ASSERT_EQ(probes.size(), 2);
    EXPECT_EQ(coordinator.observed().keys().size(), 2);
    const std::shared_ptr<FakeProbe> first = probes.at(0)->reads == QStringList{QStringLiteral("1234")} ? probes.at(0) : probes.at(1);
    ASSERT_TRUE(first->pending());

    // The same list again: nothing restarts and the read in progress goes on.
    coordinator.reconcile(listOf({xRule(), xRule(QStringLiteral("r2"), QStringLiteral("99"))}), report());
    EXPECT_EQ(probes.size(), 2);
    EXPECT_TRUE(first->pending());
    EXPECT_EQ(first->cancels, 0);
    first->answer(qint64(7));
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.first(), XObserverResult::reading(*XObserverRule::from(xRule()), 7));

    // A new update stamp alone restarts: new probe, immediate read; the old loop reports nothing more.
    coordinator.reconcile(listOf({xRule(QStringLiteral("r1"), QStringLiteral("1234"), 60, QStringLiteral("v2")),
                                  xRule(QStringLiteral("r2"), QStringLiteral("99"))}),
                          report());
    ASSERT_EQ(probes.size(), 3);
    EXPECT_EQ(probes.at(2)->reads, QStringList{QStringLiteral("1234")});
    EXPECT_EQ(first->cancels, 1);
    EXPECT_EQ(coordinator.observed().value(QStringLiteral("r1")).revision, QStringLiteral("v2"));
    clock.advance(60);
    spin(20);
    EXPECT_EQ(first->reads.size(), 1);

    // An empty list stops everything but keeps the callback it brought.
    coordinator.reconcile({}, report());
    EXPECT_TRUE(coordinator.observed().isEmpty());
    EXPECT_TRUE(coordinator.hasReport());
    EXPECT_GE(probes.at(2)->cancels, 1);
}

TEST_F(CoordinatorTest, BeginChangesNothingForAnIneligibleRuleAndOnlyTheCallbackForAnObservedOne)
{
    coordinator.begin(xRule(), report());
    ASSERT_EQ(probes.size(), 1);
    QList<XObserverResult> elsewhere;

    Monitor::Rule paused = xRule();
    paused.active = false;
    coordinator.begin(paused, report(&elsewhere));
    EXPECT_EQ(coordinator.observed().size(), 1);
    probes.at(0)->answer(qint64(3));
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    EXPECT_TRUE(elsewhere.isEmpty());

    coordinator.begin(xRule(), report(&elsewhere));
    EXPECT_EQ(probes.size(), 1);
    clock.advance(60);
    probes.at(0)->answer(qint64(4));
    ASSERT_TRUE(spinUntil([&] { return elsewhere.size() == 1; }));
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(CoordinatorTest, SignOutDuringAReadReportsNothingAndForgetsTheCallback)
{
    coordinator.reconcile(listOf({xRule()}), report());
    ASSERT_TRUE(probes.at(0)->pending());
    coordinator.stop();
    EXPECT_EQ(probes.at(0)->cancels, 1);
    EXPECT_FALSE(coordinator.hasReport());
    EXPECT_TRUE(coordinator.observed().isEmpty());
    spin(20);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST_F(CoordinatorTest, FailuresBackOffUpToTheCapAndADeliveredReadingResetsTheWait)
{
    struct Case
    {
        qint64 interval;
        QList<double> waits; // after five failures in a row
    };
    for (const Case &c : QList<Case>{{60, {60, 120, 240, 480, 480}}, {2, {2, 4, 8, 16, 16}}, {300, {300, 600, 900, 900, 900}},
                                     {1200, {900, 900, 900, 900, 900}}}) {
        probes.clear();
        reports.clear();
        nextAlways = XEmbedProbeError::Kind::timedOut;
        coordinator.reconcile(listOf({xRule(QStringLiteral("r1"), QStringLiteral("1"), c.interval)}), report());
        for (int i = 0; i < 4; ++i)
            clock.advance(double(c.waits.at(i)));
        EXPECT_EQ(newWaits(), c.waits) << c.interval;
        EXPECT_EQ(reports.size(), 5);
        EXPECT_EQ(reports.last(), XObserverResult::failed(*XObserverRule::from(xRule(QStringLiteral("r1"), QStringLiteral("1"), c.interval)),
                                                            XObserverFailure::timedOut));
        coordinator.reconcile({}, report());
        newWaits();
    }

    // Three failures, then a delivered reading: the next wait is the interval again, and the reading of a
    // report the server refused counts as a failure.
    nextAlways.reset();
    coordinator.reconcile(listOf({xRule()}), report());
    FakeProbe &probe = *probes.last();
    probe.script = {XEmbedProbeError::Kind::loadFailed, XEmbedProbeError::Kind::loadFailed, XEmbedProbeError::Kind::loadFailed,
                    qint64(5), qint64(6), qint64(7)};
    probe.answer(XEmbedProbeError::Kind::dataUnavailable);
    ASSERT_TRUE(spinUntil([&] { return clock.requestedSleeps().size() > seenWaits; }));
    clock.advance(60);
    clock.advance(120);
    clock.advance(240);
    clock.advance(480);
    accepts = false;
    clock.advance(60);
    clock.advance(60);
    EXPECT_EQ(newWaits(), (QList<double>{60, 120, 240, 480, 60, 60, 120}));
}

TEST_F(CoordinatorTest, ProbeErrorsAreReportedWithTheirReasons)
{
    const QList<std::pair<XEmbedProbeError::Kind, XObserverFailure>> table{
        {XEmbedProbeError::Kind::busy, XObserverFailure::invalidResponse},
        {XEmbedProbeError::Kind::timedOut, XObserverFailure::timedOut},
        {XEmbedProbeError::Kind::loadFailed, XObserverFailure::loadFailed},
        {XEmbedProbeError::Kind::dataUnavailable, XObserverFailure::dataUnavailable},
        {XEmbedProbeError::Kind::invalidResponse, XObserverFailure::invalidResponse},
        {XEmbedProbeError::Kind::webContentTerminated, XObserverFailure::webContentTerminated},
    };
    coordinator.reconcile(listOf({xRule()}), report());
    FakeProbe &probe = *probes.at(0);
    for (const auto &[kind, reason] : table)
        probe.script.push_back(kind);
    probe.answer(qint64(1));
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    for (int i = 0; i < 6; ++i)
        clock.advance(900);
    ASSERT_EQ(reports.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reports.at(i + 1).failure, table.at(i).second) << i;
    EXPECT_EQ(XObserverCoordinator::backOff(std::numeric_limits<double>::max(), 4), 900);
}
