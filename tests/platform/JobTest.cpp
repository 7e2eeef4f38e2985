#include "platform/Clock.h"
#include "platform/Job.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using IntJob = Job<int>;

// Work that reports half-way, sleeps a second on the clock, then gives `value` or throws `failure`.
IntJob::Work sleeper(ManualClock &clock, int value, std::shared_ptr<int> ended, QString failure = {})
{
    return [&clock, value, ended, failure](std::stop_token token, IntJob::Progress progress) -> QCoro::Task<int> {
        progress(50);
        const bool slept = co_await clock.sleep(1.0, token);
        ++*ended;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return slept ? value : -1;
    };
}

struct Watch
{
    explicit Watch(JobBase &job)
    {
        QObject::connect(&job, &JobBase::finished, &job, [this] { ++finished; });
        QObject::connect(&job, &JobBase::progressed, &job, [this](int percent) { progress.append(percent); });
    }
    int finished = 0;
    QList<int> progress;
};

} // namespace

TEST(Job, SucceedsWithItsResultAndReportsProgressOnTheWay)
{
    ManualClock clock;
    IntJob job;
    Watch watch(job);
    auto ended = std::make_shared<int>(0);
    job.start(sleeper(clock, 7, ended));
    EXPECT_TRUE(job.isRunning());
    EXPECT_EQ(watch.progress, QList<int>{50});

    clock.advance(1.0);
    EXPECT_EQ(job.state(), JobBase::State::succeeded);
    EXPECT_EQ(job.result(), 7);
    EXPECT_EQ(watch.progress, (QList<int>{50, 100}));
    EXPECT_EQ(watch.finished, 1);
}

TEST(Job, FailsWithTheDescribedTextOfWhatTheWorkThrew)
{
    ManualClock clock;
    IntJob plain;
    IntJob described(nullptr, [](const std::exception &error) { return QStringLiteral("Could not save: %1").arg(error.what()); });
    Watch watchPlain(plain);
    Watch watchDescribed(described);
    auto ended = std::make_shared<int>(0);
    plain.start(sleeper(clock, 7, ended, QStringLiteral("disk full")));
    described.start(sleeper(clock, 7, ended, QStringLiteral("disk full")));
    clock.advance(1.0);

    EXPECT_EQ(plain.state(), JobBase::State::failed);
    EXPECT_EQ(plain.errorText(), QStringLiteral("disk full"));
    EXPECT_EQ(described.errorText(), QStringLiteral("Could not save: disk full"));
    EXPECT_FALSE(plain.result().has_value());
    EXPECT_EQ(watchPlain.finished, 1);
    EXPECT_EQ(watchDescribed.finished, 1);
}

TEST(Job, CancelFinishesAtOnceAndDropsWhatTheWorkStillGives)
{
    ManualClock clock;
    IntJob job;
    Watch watch(job);
    auto ended = std::make_shared<int>(0);
    job.start(sleeper(clock, 7, ended));
    job.cancel();
    EXPECT_EQ(job.state(), JobBase::State::cancelled);
    EXPECT_EQ(watch.finished, 1);

    clock.advance(1.0); // the stopped sleep has ended the work by now
    EXPECT_EQ(*ended, 1);
    EXPECT_EQ(job.state(), JobBase::State::cancelled);
    EXPECT_FALSE(job.result().has_value());
    EXPECT_EQ(watch.finished, 1);
    job.cancel(); // nothing runs: nothing happens
    EXPECT_EQ(watch.finished, 1);
}

TEST(Job, ARestartReplacesTheRunningWorkWhichFinishesNothing)
{
    ManualClock clock;
    IntJob job;
    Watch watch(job);
    auto ended = std::make_shared<int>(0);
    job.start(sleeper(clock, 1, ended));
    job.start(sleeper(clock, 2, ended));
    clock.advance(1.0);
    EXPECT_EQ(*ended, 2);
    EXPECT_EQ(job.result(), 2);
    EXPECT_EQ(watch.finished, 1);
}

TEST(Job, WorkOutlivingItsJobTouchesNothing)
{
    ManualClock clock;
    auto ended = std::make_shared<int>(0);
    auto owner = std::make_unique<QObject>();
    auto *job = new IntJob(owner.get());
    int finished = 0;
    QObject::connect(job, &JobBase::finished, [&finished] { ++finished; });
    job->start(sleeper(clock, 7, ended));
    owner.reset(); // the owner goes, and its job with it

    clock.advance(1.0);
    EXPECT_EQ(*ended, 1);
    EXPECT_EQ(finished, 0);
}
