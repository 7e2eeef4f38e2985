#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class Clock;
class StripeView;

// The one 60 Hz ticker of the bands. It runs only while at least one band view is attached.
class BandTicker : public QObject
{
    Q_OBJECT
public:
    explicit BandTicker(Clock &clock, QObject *parent = nullptr);

    void attach(StripeView *view);
    void detach(StripeView *view);
    bool isRunning() const { return m_timer.isActive(); }

    // One tick now (the timer calls it).
    void tick();

private:
    Clock &m_clock;
    QTimer m_timer;
    QList<QPointer<StripeView>> m_views;
};
