#pragma once

#include "alerts/StripeBacking.h"
#include "api/Monitor.h"
#include "api/SurfacePreference.h"
#include "ui/watchers/WatcherRow.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

// What the watchers pane and its editors read from the app model and the operations they call on it.
// changed() announces a change of anything read here; collapseEditors() folds every open editor.
class WatcherListModel : public QObject
{
    Q_OBJECT
public:
    // The numbers of the list's heading.
    struct Counts
    {
        int server = 0;       // active server watchers, device watchers left out
        int thisMac = 0;      // private conversations and this computer's watchers, paused ones included
        int otherDevices = 0; // active device watchers that mirror none of this computer's
        bool operator==(const Counts &) const = default;
    };

    using QObject::QObject;

    // Every watcher in display order.
    virtual QList<WatcherRow> watcherRows() = 0;
    virtual Counts counts() const = 0;
    // The first storage failure to warn about, if any.
    virtual std::optional<QString> storageWarning() const = 0;
    virtual bool isRetryingSavedAccess() const = 0;
    virtual void retrySavedAccess() = 0;

    // ---- what the server watcher editor reads and calls ----
    virtual StripeBacking backing() const = 0;
    virtual std::optional<SurfacePreference> surfacePreference(const QString &ruleId) const = 0;
    virtual bool isMutedHere(const Monitor &monitor) const = 0;
    // Throws what the server answered.
    virtual QCoro::Task<void> setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds) = 0;
    virtual void update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery) = 0;
    virtual void setAlertDuration(const Monitor &monitor, qint64 milliseconds) = 0;
    virtual void setAlertVolume(const Monitor &monitor, double volume) = 0;
    virtual void setChoice(const Monitor &monitor, const QString &field, const QString &value) = 0;
    virtual void setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets) = 0;
    virtual void preview(const Monitor::Rule::Delivery &delivery, const QString &title, const std::optional<QString> &ruleID) = 0;

Q_SIGNALS:
    void changed();
    void collapseEditors();
};
