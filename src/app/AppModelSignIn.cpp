// Who is signed in on this computer: sign-in by browser approval, the retry of saved access after the
// keychain refused, and sign-out with the clearing of the account's state.

#include "app/AppModel.h"
#include "app/ConversationController.h"

#include "account/AuthStore.h"
#include "account/Keychain.h"
#include "account/ProtectedStorageError.h"
#include "account/SeenEventStore.h"
#include "alerts/OverlayController.h"
#include "api/ApiError.h"
#include "app/AccountController.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/DeviceWatcherSync.h"
#include "app/Diagnostics.h"
#include "app/SiteVisitsService.h"
#include "app/WatcherListController.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Log.h"


void AppModel::reportAuthFailure(std::exception_ptr failure, const std::stop_token &token)
{
    if (token.stop_requested())
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
    } catch (const ProtectedStorageError &error) {
        showProtectedStorageError(error);
    } catch (const std::exception &error) {
        setConnection(Connection::failed(describeError(error)));
    }
}

// ---- sign-in ----

void AppModel::signIn()
{
    if (m_protectedStorageError) {
        retrySavedAccess();
        return;
    }
    m_sessionScope.end();
    const quint64 generation = m_sessionScope.round();
    m_authTask.start([this, generation](std::stop_token token) { return signInTask(generation, std::move(token)); }, "app",
                     "signing in");
}

QCoro::Task<void> AppModel::signInTask(quint64 generation, std::stop_token token)
{
    QPointer<AppModel> self(this);
    AuthStore *store = m_auth->store();
    std::exception_ptr failure;
    try {
        // A session that is not kept by the session store (development) cannot sign in.
        if (!store)
            throw ApiError::notSignedIn();
        AuthStore::Pairing pairing = co_await store->beginPairing(token);
        if (!self || token.stop_requested())
            co_return;
        setConnection(Connection::pairing(pairing.code));
        co_await store->completePairing(std::move(pairing), token);
        if (!self || token.stop_requested() || m_sessionScope.round() != generation)
            co_return;
        Q_EMIT activationRequested();
        co_await restoreConnection(false, token);
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self || token.stop_requested() || m_sessionScope.round() != generation)
        co_return;
    reportAuthFailure(failure, token);
}

// ---- the retry of saved access ----

void AppModel::retrySavedAccess()
{
    startSavedAccessRetry(true);
}

void AppModel::retryAfterUnlock()
{
    const bool warningShown = m_protectedStorageError || m_privateChats->storageError() || m_siteVisits->storageError();
    if (!warningShown || m_isRetryingSavedAccess)
        return;
    HKW_LOG("app") << "the keyring is unlocked again: retrying saved access";
    startSavedAccessRetry(false);
}

void AppModel::startSavedAccessRetry(bool userAsked)
{
    if (m_isRetryingSavedAccess)
        return;
    assign(m_isRetryingSavedAccess, true, &AppModel::protectedStorageErrorChanged);
    m_privateChats->suspendStorage();
    m_sessionScope.end();
    m_conversation->suspendSession();
    m_authTask.cancel();
    m_account->keyTask().cancel();
    m_refreshTask.cancel();
    m_streamTask.cancel();
    m_authTask.start([this, userAsked](std::stop_token token) { return retryTask(userAsked, std::move(token)); }, "app",
                     "retrying saved access");
}

QCoro::Task<void> AppModel::retryTask(bool userAsked, std::stop_token token)
{
    QPointer<AppModel> self(this);
    // The store's lock may be held for as long as the storage helper runs: it is taken on the storage
    // worker, never here. Every store operation after this one runs on that worker too, so it sees the
    // retry's permission to ask the user. Only the user's own retry may ask.
    if (userAsked) {
        auto begin = Keychain::beginRetry();
        co_await begin;
    } else {
        auto begin = Keychain::beginQuietRetry();
        co_await begin;
    }
    std::exception_ptr failure;
    if (self) {
        try {
            co_await restoreConnection(true, token);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
    }
    co_await Keychain::endRetry();
    if (!self)
        co_return;
    if (failure)
        reportAuthFailure(failure, token);
    assign(m_isRetryingSavedAccess, false, &AppModel::protectedStorageErrorChanged);
}

// ---- sign-out ----

void AppModel::signOut()
{
    m_sessionScope.end();
    m_conversation->endSession();
    m_authTask.cancel();
    m_xObservers->stop();
    m_streamTask.cancel();
    m_refreshTask.cancel();
    m_account->keyTask().cancel();
    m_overlay->clear();
    setConnection(Connection::connecting());
    QList<UserSecret> secrets = m_account->secrets();
    m_authTask.start([this, secrets](std::stop_token token) { return signOutTask(secrets, std::move(token)); }, "app",
                     "signing out");
}

QCoro::Task<void> AppModel::signOutTask(QList<UserSecret> secrets, std::stop_token token)
{
    QPointer<AppModel> self(this);
    WriteSaved write = m_writeSaved;
    AuthStore *store = m_auth->store();
    if (token.stop_requested())
        co_return;
    std::exception_ptr failure;
    try {
        // The local copies of the account's saved keys go first; the session only once they are gone.
        for (const UserSecret &secret : secrets) {
            const bool removed = co_await write(std::nullopt, QStringLiteral("secret:") + secret.id);
            if (!self)
                co_return;
            if (!removed)
                throw ProtectedStorageError::unavailable();
        }
        if (store)
            co_await store->signOut();
        if (!self || token.stop_requested())
            co_return;
        finishSignOut();
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    reportAuthFailure(failure, token);
}

void AppModel::finishSignOut()
{
    m_account->forgetAccount();
    m_conversation->clearForSignOut();
    m_sessionUnsaved = false;
    settleStorageWarning();

    m_privateChats->selectAccount(std::nullopt);
    m_siteVisits->selectAccount(std::nullopt);
    m_deviceSync->setAccount(std::nullopt);
    m_diagnostics->selectAccount(std::nullopt);

    assign(m_monitors, QList<Monitor>(), &AppModel::monitorsChanged);

    intake().clearHistory();

    intake().seenEvents().selectAccount(std::nullopt);
    m_lastEventId.reset();

    m_watcherList->setSurfacePreferences({});
    assign(m_email, std::optional<QString>(), &AppModel::emailChanged);

    setConnection(Connection::signedOut());
    Q_EMIT accountCleared();
}
