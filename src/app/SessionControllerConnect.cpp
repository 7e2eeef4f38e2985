// Session restore and connecting.

#include "app/SessionController.h"

#include "account/ProtectedStorageError.h"
#include "account/SeenEventStore.h"
#include "api/AlertStream.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/DeviceWatcherSync.h"
#include "app/Diagnostics.h"
#include "app/SessionSource.h"
#include "companions/PrivateChatsService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"
#include "platform/UserDefaults.h"
#include "sitevisits/SiteVisitsService.h"

#include <algorithm>

QCoro::Task<void> SessionController::restoreConnection(bool reloadSavedState, std::stop_token token)
{
    // Runs in the session's task slot: the token stops when the round ends and when the controller goes.
    Clock &clock = m_app.clock();
    double delay = 1;
    if (token.stop_requested())
        throw CancelledError();
    while (true) {
        std::exception_ptr failure;
        bool retryable = false;
        try {
            const SessionSource::Restore restored = co_await m_app.sessionSource().restore();
            if (token.stop_requested())
                throw CancelledError();
            if (restored == SessionSource::Restore::signedOut) {
                m_sessionUnsaved = false;
                settleStorageWarning();
                setConnection(Connection::signedOut());
                co_return;
            }
            co_await connect(reloadSavedState, token);
            if (token.stop_requested())
                throw CancelledError();
            co_return;
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            failure = std::current_exception();
            retryable = isRetryableConnectFailure(error);
        }
        if (token.stop_requested())
            throw CancelledError();
        if (!retryable)
            std::rethrow_exception(failure);
        setConnection(Connection::failed(tr("Reconnecting…")));
        HKW_LOG("app") << "Connection recovery scheduled: delaySeconds=" << delay;
        const bool slept = co_await clock.sleep(delay, token);
        if (!slept || token.stop_requested())
            throw CancelledError();
        delay = std::min(delay * 2, 30.0);
    }
}

QCoro::Task<void> SessionController::connect(bool reloadSavedState, std::stop_token token)
{
    // Runs in the session's task slot: the token stops when the round ends and when the controller goes.
    const auto superseded = [&] { return token.stop_requested(); };
    setConnection(Connection::connecting());

    std::exception_ptr failure;
    std::stop_token streamToken;
    std::optional<QCoro::Task<std::unique_ptr<AlertStream>>> opening;
    try {
        co_await m_app.sessionSource().accessToken();
        if (superseded())
            co_return;
        // The registration needs nothing from the user record, so both requests run side by side; a
        // failure of the user request still counts first.
        QCoro::Task<void> registration = m_app.api().registerSurface(AppModel::appVersion, token);
        std::optional<CurrentUser> fetchedUser;
        std::exception_ptr userFailure;
        try {
            fetchedUser = co_await m_app.api().currentUser(token);
        } catch (const std::exception &) {
            userFailure = std::current_exception();
        }
        if (fetchedUser && !superseded()) {
            // The alert stream opens now, beside the rest of connecting; its events are read only once
            // the account's draft, watchers and choices below are in place.
            m_app.intake().seenEvents().selectAccount(fetchedUser->id);
            m_lastEventId = m_app.intake().seenEvents().newest();
            streamToken = m_streamTask.renew();
            opening.emplace(m_app.api().alertStream(m_lastEventId, streamToken));
            QTimer::singleShot(0, this, &SessionController::prepareOverlay);
        }
        std::exception_ptr registrationFailure;
        try {
            co_await registration;
        } catch (const std::exception &) {
            registrationFailure = std::current_exception();
        }
        if (userFailure)
            std::rethrow_exception(userFailure);
        if (registrationFailure)
            std::rethrow_exception(registrationFailure);
        if (superseded())
            co_return;
        const CurrentUser user = *fetchedUser;

        const QString account = user.id;
        co_await m_app.conversation().restoreDraft(account, reloadSavedState);
        if (superseded())
            co_return;

        m_app.privateChats().selectAccount(account);
        m_app.siteVisits().selectAccount(account);
        co_await m_app.siteVisits().loaded();
        if (superseded())
            co_return;
        co_await carryDevelopmentWatchers(account);
        if (superseded())
            co_return;
        m_app.deviceSync().setAccount(account);
        m_app.diagnostics().selectAccount(account);

        if (reloadSavedState) {
            const std::optional<QString> held = m_app.privateChats().account();
            m_app.privateChats().forgetAccount();
            m_app.privateChats().selectAccount(held);
        }
        co_await m_app.privateChats().loaded();
        if (superseded())
            co_return;
        if (m_app.privateChats().storageError())
            throw ProtectedStorageError::unavailable();

        m_app.conversation().restorePendingPrivateChat();

        assignAndNotify(this, m_email, user.email ? user.email : m_app.sessionSource().email(), &SessionController::emailChanged);
        m_app.conversation().takeModels(account, user.intentModels);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }

    if (failure) {
        if (superseded())
            co_return;
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError &) {
            co_return;
        } catch (const ProtectedStorageError &error) {
            showProtectedStorageError(error);
            throw ProtectedStorageError::unavailable();
        } catch (const std::exception &error) {
            const QString description = describeError(error);
            HKW_ERROR("app") << "connect failed:" << Log::priv(description);
            if (opening)
                m_streamTask.cancel(); // the next attempt opens its own
            setConnection(Connection::failed(description));
            throw;
        }
    }

    co_await refreshMonitors(true, false);
    if (superseded())
        co_return;
    HKW_LOG("app") << "registered surface," << m_monitors.size() << "listeners";
    // A stream that failed to open is opened again by the loop, as after any drop.
    std::unique_ptr<AlertStream> opened;
    if (opening) {
        try {
            QCoro::Task<std::unique_ptr<AlertStream>> &early = *opening;
            opened = co_await early;
        } catch (const std::exception &) {
        }
    }
    if (superseded())
        co_return;
    settleStorageWarning();
    setConnection(Connection::listening());
    startStream(std::move(opened), streamToken);
    startRefreshing();
}

QCoro::Task<void> SessionController::carryDevelopmentWatchers(QString account)
{
    QPointer<SessionController> self(this);
    UserDefaults &defaults = UserDefaults::standard();
    const QString host = m_app.config().apiBaseURL.host();
    if (m_app.config().devUserSub && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))) {
        defaults.setValue(AppModel::developmentAccountKey, account);
        co_return;
    }
    const QVariant stored = defaults.value(AppModel::developmentAccountKey);
    if (stored.typeId() != QMetaType::QString || stored.toString() == account)
        co_return;
    const int added = co_await m_app.siteVisits().importRecordsFrom(stored.toString());
    if (!self || self->m_app.siteVisits().storageError())
        co_return;
    defaults.remove(AppModel::developmentAccountKey);
    if (added >= 1)
        HKW_LOG("app") << "carried" << added << "watchers from the development account";
}
