#pragma once

#include "api/Monitor.h"
#include "api/XObserverResult.h"

#include <QCoroTask>
#include <QList>

#include <functional>

// Hands one outcome of an observation to the account server; true when the server took it.
using XObserverReport = std::function<QCoro::Task<bool>(XObserverResult)>;

// What the app model uses of the observers of X reply counts.
class XObserversService
{
public:
    virtual ~XObserversService() = default;
    // Keeps one observation per eligible watcher of the list: stops removed or changed ones, starts new
    // ones, and reports every outcome through `report` from now on.
    virtual void reconcile(const QList<Monitor> &monitors, XObserverReport report) = 0;
    // Starts observing one newly created watcher at once (when it is eligible).
    virtual void begin(const Monitor::Rule &rule, XObserverReport report) = 0;
    // Stops every observation and forgets the report.
    virtual void stop() = 0;
};

// No watcher is eligible.
class NoXObservers final : public XObserversService
{
public:
    void reconcile(const QList<Monitor> &, XObserverReport) override {}
    void begin(const Monitor::Rule &, XObserverReport) override {}
    void stop() override {}
};
