#pragma once

#include "api/Monitor.h"

#include <QList>

// What the app model uses of the observers of X reply counts.
class XObserversService
{
public:
    virtual ~XObserversService() = default;
    // Keeps one observation per eligible watcher of the list: stops removed or changed ones, starts new ones.
    virtual void reconcile(const QList<Monitor> &monitors) = 0;
    // Stops every observation.
    virtual void stop() = 0;
};

// Until X reply counts can be observed: no watcher is eligible.
class NoXObservers final : public XObserversService
{
public:
    void reconcile(const QList<Monitor> &) override {}
    void stop() override {}
};
