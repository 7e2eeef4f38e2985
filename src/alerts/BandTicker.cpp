#include "alerts/BandTicker.h"

#include "alerts/StripeView.h"
#include "platform/Clock.h"

BandTicker::BandTicker(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / 60);
    connect(&m_timer, &QTimer::timeout, this, &BandTicker::tick);
}

void BandTicker::attach(StripeView *view)
{
    m_views.append(view);
    view->tick(m_clock.now());
    if (!m_timer.isActive())
        m_timer.start();
}

void BandTicker::detach(StripeView *view)
{
    m_views.removeIf([view](const QPointer<StripeView> &v) { return !v || v == view; });
    if (m_views.isEmpty())
        m_timer.stop();
}

void BandTicker::tick()
{
    m_views.removeIf([](const QPointer<StripeView> &v) { return v.isNull(); });
    if (m_views.isEmpty()) {
        m_timer.stop();
        return;
    }
    const double now = m_clock.now();
    for (const QPointer<StripeView> &view : std::as_const(m_views))
        view->tick(now);
}
