#pragma once

#include "api/Monitor.h"
#include "api/XObserverResult.h"

#include <QCoroTask>
#include <QList>

#include <functional>

// What the app model uses of the observers of X reply counts.
class XObserversService
{
public:
    // Hands one outcome to the server; true when the server took it. An observation waits its rule's
    // interval after true and backs off after false.
    using Report = std::function<QCoro::Task<bool>(XObserverResult result)>;

    virtual ~XObserversService() = default;
    // Keeps one observation per eligible watcher of the list: stops removed or changed ones, starts new
    // ones. Every observation reports through `report`.
    virtual void reconcile(const QList<Monitor> &monitors, Report report) = 0;
    // Stops every observation.
    virtual void stop() = 0;
};

// Until X reply counts can be observed: no watcher is eligible.
class NoXObservers final : public XObserversService
{
public:
    void reconcile(const QList<Monitor> &, Report) override {}
    void stop() override {}
};
