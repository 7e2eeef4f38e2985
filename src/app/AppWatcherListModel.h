#pragma once

#include "alerts/Preferences.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "ui/watchers/WatcherListModel.h"

// The app model's watcher list and operations as the watchers pane sees them.
class AppWatcherListModel : public WatcherListModel
{
    Q_OBJECT
public:
    explicit AppWatcherListModel(AppModel &model, QObject *parent = nullptr);

    QList<WatcherRow> watcherRows() override { return m_model.watcherList().rows(); }
    Counts counts() const override;
    std::optional<QString> storageWarning() const override;
    bool isRetryingSavedAccess() const override { return m_model.session().isRetryingSavedAccess(); }
    void retrySavedAccess() override { m_model.session().retrySavedAccess(); }

    StripeBacking backing() const override { return m_model.preferences().backing(); }
    std::optional<SurfacePreference> surfacePreference(const QString &ruleId) const override;
    bool isMutedHere(const Monitor &monitor) const override { return m_model.watcherList().isMutedHere(monitor); }
    QCoro::Task<void> setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds) override
    {
        return m_model.watcherList().setMonitorSound(std::move(monitor), soundKey, std::move(assetIds));
    }
    void update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery) override { m_model.watcherList().update(monitor, delivery); }
    void setAlertDuration(const Monitor &monitor, qint64 milliseconds) override { m_model.watcherList().setAlertDuration(monitor, milliseconds); }
    void setAlertVolume(const Monitor &monitor, double volume) override { m_model.watcherList().setAlertVolume(monitor, volume); }
    void setChoice(const Monitor &monitor, const QString &field, const QString &value) override
    {
        m_model.watcherList().setChoice(monitor, field, value);
    }
    void setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets) override
    {
        m_model.watcherList().setLocal(monitor, soundKey, muted, preserveAssets);
    }
    void preview(const Monitor::Rule::Delivery &delivery, const QString &title, const std::optional<QString> &ruleID) override
    {
        m_model.watcherList().preview(delivery, title, ruleID);
    }

private:
    AppModel &m_model;
};
