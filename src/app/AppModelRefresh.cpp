// The watcher refresh.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "app/XObserversService.h"

QCoro::Task<void> AppModel::refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation)
{
    QPointer<AppModel> self(this);
    const quint64 r = ++m_refreshGeneration;
    const quint64 g = m_sessionGeneration;
    const auto superseded = [&] { return !self || self->m_sessionGeneration != g || self->m_refreshGeneration != r; };

    QList<Monitor> fetched;
    try {
        fetched = co_await m_api->monitors();
    } catch (const std::exception &) {
        co_return; // the next refresh tries again
    }
    if (superseded())
        co_return;

    // From here to the synchronisation nothing waits: the list, the focus and the requests all come
    // from the same fetched list.
    const std::optional<Monitor> previous = m_focused;
    assign(m_monitors, fetched, &AppModel::monitorsChanged);
    askForSignIn(fetched);
    if (previous) {
        std::optional<Monitor> current;
        for (const Monitor &monitor : std::as_const(fetched)) {
            if (monitor.rule.id == previous->rule.id) {
                current = monitor;
                break;
            }
        }
        assign(m_focused, current, &AppModel::focusChanged);
        if (current && (reloadFocusedConversation || current->rule.updatedAt != previous->rule.updatedAt))
            loadConversation(*current);
        if (!current) {
            m_conversationTask.cancel();
            m_contextAnchor = 0;
            setTranscript({});
            m_conversationStatus.reset();
            m_isLoadingConversation = false;
            Q_EMIT conversationChanged();
        }
    }
    m_xObservers->reconcile(m_monitors);
    syncDeviceWatchers(fetched);

    if (!includeAncillaryState)
        co_return;

    co_await refreshPlan();
    if (superseded())
        co_return;

    std::optional<QList<UserSecret>> keys;
    try {
        keys = co_await m_api->secrets();
    } catch (const std::exception &) {
        // the keys stay as they are; the preferences are still fetched
    }
    if (!self)
        co_return;
    if (keys) {
        if (superseded())
            co_return;
        assign(m_secrets, *keys, &AppModel::secretsChanged);
    }

    QList<SurfacePreference> preferences;
    try {
        preferences = co_await m_api->surfacePreferences();
    } catch (const std::exception &) {
        co_return;
    }
    if (superseded())
        co_return;
    // One preference per watcher is expected; when a reply holds more, the last one stands.
    QMap<QString, SurfacePreference> byRule;
    for (const SurfacePreference &preference : std::as_const(preferences))
        byRule.insert(preference.ruleId, preference);
    assign(m_surfacePreferences, byRule, &AppModel::surfacePreferencesChanged);
}
