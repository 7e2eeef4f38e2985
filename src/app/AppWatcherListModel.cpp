#include "app/AppWatcherListModel.h"

#include "alerts/Preferences.h"
#include "app/SessionController.h"

#include <QSet>

AppWatcherListModel::AppWatcherListModel(AppModel &model, QObject *parent)
    : WatcherListModel(parent)
    , m_model(model)
{
    WatcherListController &list = model.watcherList();
    for (auto signal : {&WatcherListController::rowsChanged, &WatcherListController::surfacePreferencesChanged})
        connect(&list, signal, this, &WatcherListModel::changed);
    for (auto signal : {&SessionController::monitorsChanged, &SessionController::protectedStorageErrorChanged,
                        &SessionController::connectionChanged})
        connect(&model.session(), signal, this, &WatcherListModel::changed);
    connect(&model.preferences(), &Preferences::backingChanged, this, &WatcherListModel::changed);
    connect(&list, &WatcherListController::collapseEditorsRequested, this, &WatcherListModel::collapseEditors);
}

WatcherListModel::Counts AppWatcherListModel::counts() const
{
    Counts counts;
    const auto records = m_model.siteVisits().records();
    QSet<QString> mirrored;
    for (const auto &record : records) {
        if (record.serverRuleId)
            mirrored.insert(*record.serverRuleId);
    }
    for (const Monitor &monitor : m_model.session().monitors()) {
        if (!monitor.rule.active)
            continue;
        if (monitor.rule.source.provider != QLatin1String("device"))
            ++counts.server;
        else if (!mirrored.contains(monitor.rule.id))
            ++counts.otherDevices;
    }
    counts.thisMac = int(m_model.privateChats().records().size() + records.size());
    return counts;
}

std::optional<QString> AppWatcherListModel::storageWarning() const
{
    if (auto error = m_model.session().protectedStorageError())
        return error;
    if (auto error = m_model.privateChats().storageError())
        return error;
    return m_model.siteVisits().storageError();
}

std::optional<SurfacePreference> AppWatcherListModel::surfacePreference(const QString &ruleId) const
{
    const auto &preferences = m_model.watcherList().surfacePreferences();
    const auto it = preferences.constFind(ruleId);
    if (it == preferences.constEnd())
        return std::nullopt;
    return *it;
}
