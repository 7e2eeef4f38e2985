// Who is signed in on this computer: sign-in by browser approval, the retry of saved access after the
// keychain refused, and sign-out with the clearing of the account's state.

#include "app/SessionController.h"

#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/SessionSource.h"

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
#include "sitevisits/SiteVisitsService.h"
#include "app/WatcherListController.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"

#include <QDateTime>

void SessionController::reportAuthFailure(std::exception_ptr failure, const std::stop_token &token)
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

void SessionController::signIn()
{
    if (m_protectedStorageError && m_protectedStorageUnreadable) {
        signInAgain();
        return;
    }
    if (m_protectedStorageError) {
        retrySavedAccess();
        return;
    }
    m_app.sessionScope().end();
    m_authTask.start([this](std::stop_token token) { return signInTask(false, std::move(token)); }, "app", "signing in");
}

void SessionController::signInAgain()
{
    if (m_isRetryingSavedAccess)
        return;
    assignAndNotify(this, m_isRetryingSavedAccess, true, &SessionController::protectedStorageErrorChanged);
    suspendForSavedAccess();
    m_authTask.start([this](std::stop_token token) { return signInAgainTask(std::move(token)); }, "app",
                     "signing in again");
}

QCoro::Task<void> SessionController::signInAgainTask(std::stop_token token)
{
    QPointer<SessionController> self(this);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(m_app.clock().now() * 1000), Qt::UTC);
    const QString account = Keychain::setAsideAccount(now);
    const bool setAside = co_await Keychain::setAside(account);
    if (!self)
        co_return;
    assignAndNotify(this, m_isRetryingSavedAccess, false, &SessionController::protectedStorageErrorChanged);
    if (token.stop_requested())
        co_return;
    if (!setAside) {
        HKW_ERROR("app") << "the unreadable saved data could not be set aside";
        showProtectedStorageError(ProtectedStorageError::unavailable());
        co_return;
    }
    HKW_LOG("app") << "the unreadable saved data is kept in the keyring as" << account;
    m_sessionUnsaved = false;
    setStorageWarning(std::nullopt, false);
    setConnection(Connection::signedOut());
    co_await signInTask(true, std::move(token));
}

QCoro::Task<void> SessionController::signInTask(bool reloadSavedState, std::stop_token token)
{
    // The token stops when the session's round ends and when the controller goes.
    AuthStore *store = m_app.sessionSource().store();
    std::exception_ptr failure;
    try {
        // A session that is not kept by the session store (development) cannot sign in.
        if (!store)
            throw ApiError::notSignedIn();
        AuthStore::Pairing pairing = co_await store->beginPairing(token);
        if (token.stop_requested())
            co_return;
        setConnection(Connection::pairing(pairing.code));
        co_await store->completePairing(std::move(pairing), token);
        if (token.stop_requested())
            co_return;
        Q_EMIT activationRequested();
        co_await restoreConnection(reloadSavedState, token);
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (token.stop_requested())
        co_return;
    reportAuthFailure(failure, token);
}

// ---- the retry of saved access ----

void SessionController::retrySavedAccess()
{
    startSavedAccessRetry(true);
}

void SessionController::retryAfterUnlock()
{
    const bool warningShown = m_protectedStorageError || m_app.privateChats().storageError() || m_app.siteVisits().storageError();
    if (!warningShown || m_isRetryingSavedAccess)
        return;
    HKW_LOG("app") << "the keyring is unlocked again: retrying saved access";
    startSavedAccessRetry(false);
}

void SessionController::startSavedAccessRetry(bool userAsked)
{
    if (m_isRetryingSavedAccess)
        return;
    assignAndNotify(this, m_isRetryingSavedAccess, true, &SessionController::protectedStorageErrorChanged);
    suspendForSavedAccess();
    m_authTask.start([this, userAsked](std::stop_token token) { return retryTask(userAsked, std::move(token)); }, "app",
                     "retrying saved access");
}

void SessionController::suspendForSavedAccess()
{
    m_app.privateChats().suspendStorage();
    m_app.sessionScope().end();
    m_app.conversation().suspendSession();
    m_authTask.cancel();
    m_app.account().keyTask().cancel();
    m_refreshTask.cancel();
    m_streamTask.cancel();
}

QCoro::Task<void> SessionController::retryTask(bool userAsked, std::stop_token token)
{
    QPointer<SessionController> self(this);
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
    assignAndNotify(this, m_isRetryingSavedAccess, false, &SessionController::protectedStorageErrorChanged);
}

// ---- sign-out ----

void SessionController::signOut()
{
    m_app.sessionScope().end();
    m_app.conversation().endSession();
    m_authTask.cancel();
    m_app.xObservers().stop();
    m_streamTask.cancel();
    m_refreshTask.cancel();
    m_app.account().keyTask().cancel();
    m_app.overlay().clear();
    setConnection(Connection::connecting());
    QList<UserSecret> secrets = m_app.account().secrets();
    m_authTask.start([this, secrets](std::stop_token token) { return signOutTask(secrets, std::move(token)); }, "app",
                     "signing out");
}

QCoro::Task<void> SessionController::signOutTask(QList<UserSecret> secrets, std::stop_token token)
{
    QPointer<SessionController> self(this);
    AppModel::WriteSaved write = m_app.writeSaved();
    AuthStore *store = m_app.sessionSource().store();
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

void SessionController::finishSignOut()
{
    m_app.account().forgetAccount();
    m_app.conversation().clearForSignOut();
    m_sessionUnsaved = false;
    settleStorageWarning();

    m_app.privateChats().selectAccount(std::nullopt);
    m_app.siteVisits().selectAccount(std::nullopt);
    m_app.deviceSync().setAccount(std::nullopt);
    m_app.diagnostics().selectAccount(std::nullopt);

    setMonitors({});

    m_app.intake().clearHistory();

    m_app.intake().seenEvents().selectAccount(std::nullopt);
    m_lastEventId.reset();

    m_app.watcherList().setSurfacePreferences({});
    assignAndNotify(this, m_email, std::optional<QString>(), &SessionController::emailChanged);

    setConnection(Connection::signedOut());
    Q_EMIT accountCleared();
}
