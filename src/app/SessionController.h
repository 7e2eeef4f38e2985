#pragma once

#include "api/Monitor.h"
#include "app/SessionConnection.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

class AlertStream;
class AppModel;
class ProtectedStorageError;
class QKeyEvent;
struct UserSecret;

// The signed-in session: start-up, sign-in by browser approval, the retry of saved access, sign-out,
// connecting, and the two loops of a connected session (the alert stream and the watcher refresh),
// with the connection, the server watchers as last loaded, the account's address and the storage
// warning as the views see them.
//
// The session's work ends as one round of the model's session scope at every sign-in, sign-out and
// retry of protected storage; the conversation is the model's and is reached through it.
class SessionController : public QObject
{
    Q_OBJECT
public:
    using Connection = SessionConnection;

    explicit SessionController(AppModel &app);
    ~SessionController() override;

    // ---- observable state ----
    const Connection &connection() const { return m_connection; }
    const QList<Monitor> &monitors() const { return m_monitors; }
    // Replaces the watchers shown until the next load (a watcher just created, listed before the server's list).
    void setMonitors(QList<Monitor> monitors);
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &protectedStorageError() const { return m_protectedStorageError; }
    // The warning is about saved data that is there but cannot be read: no retry mends it, signing in
    // again does (signInAgain()).
    bool protectedStorageUnreadable() const { return m_protectedStorageUnreadable; }
    bool isRetryingSavedAccess() const { return m_isRetryingSavedAccess; }

    // ---- start-up (SessionControllerStart.cpp) ----
    // Begins the model's work once: keys, kept pages, browser access, the screen-unlock follow-up and
    // the session restore. Later calls do nothing.
    void start();
    bool started() const { return m_started; }
    // A protected-storage failure: the conversation's work and the loops stop, the warning shows and
    // the connection fails with its text.
    void showProtectedStorageError(const ProtectedStorageError &error);

    // ---- the watcher refresh (SessionControllerRefresh.cpp) ----
    // Reloads the watchers and what depends on them; never fails. See the source for the steps.
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation);
    // Reloads the watchers in the background (after an alert, or a change made in the conversation).
    // At most one such refresh runs and one more waits for it, however many are asked for; the one
    // that waits begins backgroundRefreshSpacing seconds after the one before it began, at the earliest.
    void startBackgroundRefresh();
    static constexpr double backgroundRefreshSpacing = 2.0;
    // Lists of watchers loaded and applied so far.
    quint64 monitorListings() const { return m_monitorListings; }
    // Voids the refresh under way: its list, asked for before a change just made, is not applied.
    void voidRunningRefresh() { ++m_refreshGeneration; }

    // ---- the alert stream (SessionControllerStream.cpp) ----
    // The identifier of the last alert received, after which the stream resumes.
    const std::optional<QString> &lastEventId() const { return m_lastEventId; }
    void setLastEventId(std::optional<QString> id) { m_lastEventId = std::move(id); }

    // ---- sign-in and sign-out (SessionControllerSignIn.cpp) ----
    // Sign-in by browser approval, then connecting; returns at once.
    void signIn();
    // Tries protected storage again (the user may be asked once), then reconnects; returns at once.
    // The same retry runs by itself, asking nobody, when the keyring is unlocked while the storage
    // warning is up.
    void retrySavedAccess();
    // Saved data that cannot be read is set aside (kept in the keyring under another name, see
    // Keychain::setAside), protected storage starts empty, and a sign-in by browser approval begins;
    // returns at once. While the data is set aside, isRetryingSavedAccess() is true.
    void signInAgain();
    // Stops the account's work, removes its saved keys' local copies, signs the session out and clears
    // the account's state; returns after the synchronous steps.
    void signOut();

    // ---- state a test or a diagnostic may read ----
    quint64 refreshGeneration() const { return m_refreshGeneration; }

Q_SIGNALS:
    void connectionChanged();
    void monitorsChanged();
    void emailChanged();
    void protectedStorageErrorChanged();
    // An approved sign-in asks for the program to come to the front.
    void activationRequested();
    // Sign-out has cleared the account's state; whoever keeps more of the account forgets it now.
    void accountCleared();
    // Once after start: the alert stream's request has gone out, the session has settled without one
    // (signed out, failed, pairing), or a second has passed.
    void startSettled();

private:
    void setConnection(Connection connection);
    void setStorageWarning(std::optional<QString> text, bool unreadable);

    // ---- start-up ----
    bool handleKey(QObject *receiver, QKeyEvent *event);
    // Makes the band windows, fonts and sound output ready for the first alert, once.
    void prepareOverlay();
    void settleStart();
    // Asks again for the step that lets browsers show their pages, when a watcher reads this computer and
    // the step is not agreed to.
    void offerPageReadingIfWatching();
    QCoro::Task<void> offerAfterUnlock();
    QCoro::Task<void> authenticate(std::stop_token token);
    // The session store could not save the session's refresh token and keeps trying: the storage
    // warning shows while the account's work goes on. Once saved, a warning raised only by that clears.
    void showSessionUnsaved();
    void sessionSavedAgain();
    // Connected: the storage warning goes, unless the session's save is still being retried.
    void settleStorageWarning();

    // ---- connecting ----
    QCoro::Task<void> restoreConnection(bool reloadSavedState, std::stop_token token);
    QCoro::Task<void> connect(bool reloadSavedState, std::stop_token token);
    QCoro::Task<void> carryDevelopmentWatchers(QString account);

    // ---- the loops ----
    void startStream();
    // Reads a stream that connecting opened early; the loop opens the next ones itself.
    void startStream(std::unique_ptr<AlertStream> opened, std::stop_token token);
    void startRefreshing();
    QCoro::Task<void> streamLoop(std::stop_token token, std::unique_ptr<AlertStream> opened);
    QCoro::Task<void> refreshLoop(std::stop_token token);
    // Runs background refreshes until none is asked for.
    static QCoro::Task<void> backgroundRefreshes(QPointer<SessionController> self);

    // ---- sign-in and sign-out ----
    QCoro::Task<void> signInTask(bool reloadSavedState, std::stop_token token);
    QCoro::Task<void> signInAgainTask(std::stop_token token);
    // Stops the session's work and its use of protected storage before saved access is tried again.
    void suspendForSavedAccess();
    void startSavedAccessRetry(bool userAsked);
    QCoro::Task<void> retryTask(bool userAsked, std::stop_token token);
    // The keyring was unlocked: a storage warning that is up is retried, asking nobody.
    void retryAfterUnlock();
    QCoro::Task<void> signOutTask(QList<UserSecret> secrets, std::stop_token token);
    void reportAuthFailure(std::exception_ptr failure, const std::stop_token &token);
    void finishSignOut();

    AppModel &m_app;
    // The account connection and the server watchers
    Connection m_connection;
    QList<Monitor> m_monitors;
    quint64 m_monitorListings = 0; // lists of watchers loaded and applied so far
    // The account and its storage
    std::optional<QString> m_email;
    std::optional<QString> m_protectedStorageError;
    bool m_protectedStorageUnreadable = false;
    bool m_isRetryingSavedAccess = false;
    // The session store reported its refresh token unsaved and has not saved it since.
    bool m_sessionUnsaved = false;
    // The storage warning shown was raised only by that unsaved session.
    bool m_storageWarningFromSession = false;
    std::optional<QString> m_lastEventId;
    quint64 m_refreshGeneration = 0;
    bool m_backgroundRefreshRunning = false;
    bool m_backgroundRefreshPending = false;
    // Start-up
    bool m_started = false;
    bool m_overlayPrepared = false;
    bool m_startSettled = false;
    QPointer<QObject> m_keyboardMonitor;
    QMetaObject::Connection m_unlockObserver;
    // The refreshes of the watchers, which several callers await: stopped when the session ends and
    // when the controller goes.
    TaskScope m_sessionTasks;
    // The long tasks: restoring, signing in or out and retrying, and the alert stream, each ending with
    // the session's round; the refresh loop, which a new round replaces once it connects.
    TaskSlot m_authTask;
    TaskSlot m_streamTask;
    TaskSlot m_refreshTask;
};
