#include <QCoroSignal>
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Resumes one sleeping coroutine exactly once, with whether its time passed.
class Wakeup : public QObject
{
    Q_OBJECT
public:
    void fire(bool completed)
    {
        if (done)
            return;
        done = true;
        result = completed;
        Q_EMIT fired();
    }
    bool done = false;
    bool result = false;
Q_SIGNALS:
    void fired();
};

// Stopping may happen on any thread; the wake-up is always delivered on the sleeper's thread.
void wakeOnStop(Wakeup *wakeup)
{
    QMetaObject::invokeMethod(wakeup, [wakeup] { wakeup->fire(false); }, Qt::QueuedConnection);
}

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

double SystemClock::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double SystemClock::uptime() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QCoro::Task<bool> SystemClock::sleep(double seconds, std::stop_token token)
{
    if (token.stop_requested())
        co_return false;
    Wakeup wakeup;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &wakeup, [&wakeup] { wakeup.fire(true); });
    const double ms = std::max(0.0, std::ceil(seconds * 1000.0));
    timer.start(int(std::min(ms, double(std::numeric_limits<int>::max()))));
    std::stop_callback onStop(token, [&wakeup] { wakeOnStop(&wakeup); });
    if (!wakeup.done)
        co_await qCoro(&wakeup, &Wakeup::fired);
    co_return wakeup.result;
}

struct ManualClock::Sleeper
{
    double deadline;
    Wakeup *wakeup;
};

ManualClock::ManualClock(double wall, double uptime)
    : m_wall(wall)
    , m_uptime(uptime)
{
}

ManualClock::~ManualClock()
{
    // Wake everyone still asleep so that no coroutine waits on a clock that is gone.
    const auto sleepers = m_sleepers;
    for (Sleeper *s : sleepers)
        s->wakeup->fire(false);
}

QCoro::Task<bool> ManualClock::sleep(double seconds, std::stop_token token)
{
    if (token.stop_requested())
        co_return false;
    QPointer<ManualClock> self(this);
    Wakeup wakeup;
    Sleeper sleeper{m_uptime + std::max(0.0, seconds), &wakeup};
    m_sleepers.append(&sleeper);
    m_requested.append(seconds);
    std::stop_callback onStop(token, [&wakeup] { wakeOnStop(&wakeup); });
    if (!wakeup.done)
        co_await qCoro(&wakeup, &Wakeup::fired);
    if (self)
        self->m_sleepers.removeOne(&sleeper);
    co_return wakeup.result;
}

void ManualClock::advance(double seconds)
{
    const double target = m_uptime + seconds;
    // Wake due sleepers one at a time, moving the clock to each deadline, so that a coroutine that
    // sleeps again from inside its wake-up is judged against the right time.
    for (;;) {
        Sleeper *next = nullptr;
        for (Sleeper *s : std::as_const(m_sleepers)) {
            if (!s->wakeup->done && s->deadline <= target && (!next || s->deadline < next->deadline))
                next = s;
        }
        if (!next)
            break;
        const double step = next->deadline - m_uptime;
        if (step > 0) {
            m_uptime += step;
            m_wall += step;
        }
        m_sleepers.removeOne(next);
        next->wakeup->fire(true);
        // Resumption is delivered through the event queue; run it now, so that the woken coroutine has
        // gone on to its next wait before time moves further.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    const double rest = target - m_uptime;
    if (rest > 0) {
        m_uptime += rest;
        m_wall += rest;
    }
}

#include "Clock.moc"
