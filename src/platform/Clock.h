#pragma once

#include <QCoroTask>
#include <QObject>
#include <QList>
#include <stop_token>

// Time as the program sees it: wall-clock seconds since 1970, seconds since boot, and sleeps that a
// stop token ends early. Code takes a Clock& so that tests run on a ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock seconds since 1970.
    virtual double now() const = 0;
    // Seconds since boot (CLOCK_MONOTONIC); never goes back.
    virtual double uptime() const = 0;
    // Resumes after `seconds` (true), or as soon as the token is stopped (false). Never throws.
    virtual QCoro::Task<bool> sleep(double seconds, std::stop_token token) = 0;

    // The real clock, shared by the whole process.
    static Clock &system();
};

class SystemClock final : public Clock
{
public:
    double now() const override;
    double uptime() const override;
    QCoro::Task<bool> sleep(double seconds, std::stop_token token) override;
};

// A clock that moves only when told to. Sleepers whose deadline is reached by advance() resume inside
// it, in deadline order, up to their next wait; a coroutine that then sleeps again is resumed in the same
// advance() when its new deadline is also reached. Work they start on the network runs later, on the
// event loop.
class ManualClock final : public QObject, public Clock
{
    Q_OBJECT
public:
    explicit ManualClock(double wall = 1'800'000'000.0, double uptime = 1000.0);
    ~ManualClock() override;

    double now() const override { return m_wall; }
    double uptime() const override { return m_uptime; }
    QCoro::Task<bool> sleep(double seconds, std::stop_token token) override;

    void advance(double seconds);
    // How many coroutines are asleep on this clock.
    int sleepers() const { return int(m_sleepers.size()); }
    // The seconds each sleeper asked for, in the order they fell asleep.
    QList<double> requestedSleeps() const { return m_requested; }

private:
    struct Sleeper;
    double m_wall;
    double m_uptime;
    QList<Sleeper *> m_sleepers;
    QList<double> m_requested;
};
