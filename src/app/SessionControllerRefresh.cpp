// The watcher refresh.

#include "app/SessionController.h"

#include "app/AppModel.h"
#include "app/ConversationController.h"

#include "api/ApiClient.h"
#include "app/AccountController.h"
#include "app/DeviceWatcherSync.h"
#include "app/KeptPagesController.h"
#include "companions/XObserversService.h"
#include "app/WatcherListController.h"
#include "platform/Clock.h"

void SessionController::startBackgroundRefresh()
{
    // One background refresh runs at a time; the calls made meanwhile share the one that follows it,
    // which starts after all of them and so sees every change they followed.
    if (m_backgroundRefreshRunning) {
        m_backgroundRefreshPending = true;
        return;
    }
    m_backgroundRefreshRunning = true;
    detach(backgroundRefreshes(QPointer<SessionController>(this)), "app", "refreshing the watchers in the background");
}

QCoro::Task<void> SessionController::backgroundRefreshes(QPointer<SessionController> self)
{
    Clock *clock = &self->m_app.clock();
    try {
        while (true) {
            self->m_backgroundRefreshPending = false;
            const double began = clock->uptime();
            co_await self->refreshMonitors(true, false);
            if (!self)
                co_return;
            if (!self->m_backgroundRefreshPending)
                break;
            // A burst of alerts shares one refresh after it rather than one every few hundred
            // milliseconds. The wait ends early when the session ends or the controller goes.
            const double wait = began + backgroundRefreshSpacing - clock->uptime();
            if (wait > 0) {
                co_await clock->sleep(wait, self->m_sessionTasks.token());
                if (!self)
                    co_return;
            }
        }
    } catch (...) {
        // The next call starts afresh.
        if (self)
            self->m_backgroundRefreshRunning = false;
        throw;
    }
    self->m_backgroundRefreshRunning = false;
}

QCoro::Task<void> SessionController::refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation)
{
    const quint64 r = ++m_refreshGeneration;
    // Stops also when the controller goes: after each co_await it is read before anything of the controller.
    const std::stop_token session = m_sessionTasks.token();
    const auto superseded = [&] { return session.stop_requested() || m_refreshGeneration != r; };

    const quint64 listedAt = m_app.deviceSync().linkCount();
    QList<Monitor> fetched;
    try {
        fetched = co_await m_app.api().monitors();
    } catch (const std::exception &) {
        co_return; // the next refresh tries again
    }
    if (superseded())
        co_return;

    // From here to the synchronisation nothing waits: the list, the focus and the requests all come
    // from the same fetched list.
    setMonitors(fetched);
    ++m_monitorListings;
    m_app.keptPagesController().askForSignIn(fetched);
    m_app.conversation().followReloadedWatchers(fetched, reloadFocusedConversation);
    m_app.deviceSync().reconcileXObservers();
    m_app.deviceSync().syncDeviceWatchers(fetched, listedAt);

    if (!includeAncillaryState)
        co_return;

    // The plan, the keys and the preferences load side by side; their results apply in that order.
    QCoro::Task<std::optional<QList<UserSecret>>> keysLoad = attempt(m_app.api().secrets());
    QCoro::Task<std::optional<QList<SurfacePreference>>> preferencesLoad = attempt(m_app.api().surfacePreferences());
    co_await m_app.account().refreshPlan();
    const std::optional<QList<UserSecret>> keys = co_await keysLoad;
    const std::optional<QList<SurfacePreference>> preferences = co_await preferencesLoad;
    if (superseded())
        co_return;

    // A failed load of the keys leaves them as they are; the preferences still apply.
    if (keys)
        m_app.account().setSecrets(*keys);
    if (!preferences)
        co_return;
    // One preference per watcher is expected; when a reply holds more, the last one stands.
    QMap<QString, SurfacePreference> byRule;
    for (const SurfacePreference &preference : std::as_const(*preferences))
        byRule.insert(preference.ruleId, preference);
    m_app.watcherList().setSurfacePreferences(std::move(byRule));
}
