#pragma once

#include "account/ProtectedKeychainStore.h"
#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundPlayer.h"
#include "api/Alert.h"
#include "api/ApiClient.h"
#include "api/AppConfig.h"
#include "api/IntegrationRecords.h"
#include "api/Monitor.h"
#include "app/BrowserAccess.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesService.h"
#include "app/SessionSource.h"
#include "app/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Notify.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AccountController;
class AlertIntake;
class ApiClient;
class BrowserAccess;
class Clock;
class ConversationController;
class DeviceWatcherSync;
class Diagnostics;
class KeptPagesController;
class KeptPagesService;
class OverlayController;
class Preferences;
class PrivateChatsService;
class ProtectedStorageError;
class SiteVisitsService;
class SecretServiceWatch;
class SoundPlayer;
class WatcherListController;
class XObserversService;

// What the app model is built from. Every member left empty takes the program's own: the system clock,
// the configuration from the environment and settings, the protected store, the storage helper
// installed from the resources, the account's session store and the neighbour services as far as
// they exist.
struct AppModelDependencies
{
    using ReadSaved = std::function<QCoro::Task<ProtectedKeychainStore::ReadResult>(QString key)>;
    // Writes one protected key, or removes it when no value is given; true on success.
    using WriteSaved = std::function<QCoro::Task<bool>(std::optional<QString> value, QString key)>;

    Clock *clock = nullptr;
    std::optional<AppConfig> config;
    std::function<std::unique_ptr<SessionSource>(const AppConfig &)> makeSession;
    ReadSaved readSaved;
    WriteSaved writeSaved;
    std::function<void()> installStorageHelper;
    std::unique_ptr<SoundPlayer> overlaySounds;
    std::unique_ptr<PrivateChatsService> privateChats;
    std::unique_ptr<SiteVisitsService> siteVisits;
    // The program's own site-visit centre watches the pages open on this computer (tests leave it idle).
    bool watchPages = false;
    std::unique_ptr<KeptPagesService> keptPages;
    std::unique_ptr<XObserversService> xObservers;
    std::unique_ptr<BrowserAccess> browserAccess;
};

// The central model of the program: one object for the whole run, on the main thread, shared by every
// view. It holds the account's state as the views see it, the long tasks with the generations that make
// stale results void, and the services it owns.
//
// Observable properties announce a change (their own signal) only when the new value differs from the
// one held. The operations of later subsystems live beside their subsystem; this header declares the
// state and the core: start-up, connecting, the watcher refresh and the alert stream.
class AppModel : public QObject
{
    Q_OBJECT
public:
    // The account connection as the views show it.
    struct Connection
    {
        enum class State { pairing, failed, signedOut, connecting, listening };

        State state = State::signedOut;
        QString text; // the pairing code, or the message shown when failed

        static Connection pairing(QString code) { return {State::pairing, std::move(code)}; }
        static Connection failed(QString message) { return {State::failed, std::move(message)}; }
        static Connection signedOut() { return {State::signedOut, {}}; }
        static Connection connecting() { return {State::connecting, {}}; }
        static Connection listening() { return {State::listening, {}}; }

        bool operator==(const Connection &) const = default;
    };

    using ReadSaved = AppModelDependencies::ReadSaved;
    using WriteSaved = AppModelDependencies::WriteSaved;
    using Dependencies = AppModelDependencies;

    static inline const QString appVersion = QStringLiteral("0.1.1");
    static inline const QString developmentAccountKey = QStringLiteral("hkw.developmentAccount");

    explicit AppModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- observable state ----
    const Connection &connection() const { return m_connection; }
    const QList<Monitor> &monitors() const { return m_monitors; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &protectedStorageError() const { return m_protectedStorageError; }
    bool isRetryingSavedAccess() const { return m_isRetryingSavedAccess; }

    // ---- services ----
    const AppConfig &config() const { return m_config; }
    Diagnostics &diagnostics() { return *m_diagnostics; }
    Preferences &preferences() { return *m_preferences; }
    PrivateChatsService &privateChats() { return *m_privateChats; }
    SiteVisitsService &siteVisits() { return *m_siteVisits; }
    OverlayController &overlay() { return *m_overlay; }
    ApiClient &api() { return *m_api; }
    Clock &clock() { return m_clock; }
    XObserversService &xObservers() { return *m_xObservers; }
    KeptPagesService &keptPages() { return *m_keptPages; }

    // ---- the feature controllers ----
    AccountController &account() { return *m_account; }
    const AccountController &account() const { return *m_account; }
    // The synchronisation of this computer's watchers with the server.
    DeviceWatcherSync &deviceSync() { return *m_deviceSync; }
    // What the kept pages ask of the model, and the sign-ins they ask for.
    KeptPagesController &keptPagesController() { return *m_keptPagesController; }
    WatcherListController &watcherList() { return *m_watcherList; }
    AlertIntake &intake() { return *m_intake; }
    ConversationController &conversation() { return *m_conversation; }
    const ConversationController &conversation() const { return *m_conversation; }

    // ---- the session context the controllers share ----
    // Protected storage as the model reads and writes it.
    const ReadSaved &readSaved() const { return m_readSaved; }
    const WriteSaved &writeSaved() const { return m_writeSaved; }
    void showProtectedStorageError(const ProtectedStorageError &error);
    // Ends with the session: a task started under it stops at sign-in, sign-out and the retry of
    // protected storage.
    TaskScope &sessionScope() { return m_sessionScope; }
    // Lists of watchers loaded and applied so far.
    quint64 monitorListings() const { return m_monitorListings; }
    // Reloads the watchers in the background (after an alert, or a change made in the conversation).
    void startBackgroundRefresh();
    // A server watcher was just created: the refreshes under way are void, and it shows first in the
    // list until a listing names it.
    void listCreatedWatcher(const Monitor &pending);
    // The identifier of the last alert received, after which the stream resumes.
    void setLastEventId(std::optional<QString> id) { m_lastEventId = std::move(id); }

    // ---- start-up, keys and cancelling ----
    // Begins the model's work once: keys, kept pages, browser access, the screen-unlock follow-up and
    // the session restore. Later calls do nothing.
    void start();
    bool started() const { return m_started; }
    // Stops whatever the conversation is doing (the Escape key).
    void cancelCurrentWork();

    // ---- state a test or a diagnostic may read ----
    quint64 sessionGeneration() const { return m_sessionScope.round(); }
    quint64 refreshGeneration() const { return m_refreshGeneration; }
    const std::optional<QString> &lastEventId() const { return m_lastEventId; }

    // Reloads the watchers and what depends on them; never fails. See the source for the steps.
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation);

    // ==== sign-in and sign-out, account state (AppModelSignIn.cpp, AppModelAccount.cpp) ====

    // Sign-in by browser approval, then connecting; returns at once.
    void signIn();
    // Tries protected storage again (the user may be asked once), then reconnects; returns at once.
    // The same retry runs by itself, asking nobody, when the keyring is unlocked while the storage
    // warning is up.
    void retrySavedAccess();
    // Stops the account's work, removes its saved keys' local copies, signs the session out and clears
    // the account's state; returns after the synchronous steps.
    void signOut();

    SessionSource &session() { return *m_auth; }
    // The keyring's lock as the model follows it.
    SecretServiceWatch &secretService() { return *m_secretService; }



Q_SIGNALS:
    void connectionChanged();
    void monitorsChanged();
    void emailChanged();
    void protectedStorageErrorChanged();
    // An approved sign-in asks for the program to come to the front.
    void activationRequested();
    // Sign-out has cleared the account's state; whoever keeps more of the account forgets it now.
    void accountCleared();
    // This computer's watchers, their statuses or their history changed.
    void siteVisitsChanged();

private:
    template<typename T, typename Signal>
    void assign(T &field, T value, Signal signal)
    {
        assignAndNotify(this, field, std::move(value), signal);
    }
    void setConnection(Connection connection) { assign(m_connection, std::move(connection), &AppModel::connectionChanged); }
    void wireCallbacks();
    void wireSiteVisits();

    // ---- start-up ----
    bool handleKey(QObject *receiver, class QKeyEvent *event);
    // Makes the band windows, fonts and sound output ready for the first alert, once.
    void prepareOverlay();
    void askForBrowserAccessIfWatching();
    QCoro::Task<void> askAfterUnlock();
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
    QCoro::Task<void> streamLoop(quint64 generation, std::stop_token token, std::unique_ptr<AlertStream> opened);
    QCoro::Task<void> refreshLoop(std::stop_token token);

    // ==== sign-in and sign-out (defined beside the public block's operations) ====
    QCoro::Task<void> signInTask(quint64 generation, std::stop_token token);
    void startSavedAccessRetry(bool userAsked);
    QCoro::Task<void> retryTask(bool userAsked, std::stop_token token);
    // The keyring was unlocked: a storage warning that is up is retried, asking nobody.
    void retryAfterUnlock();
    QCoro::Task<void> signOutTask(QList<UserSecret> secrets, std::stop_token token);
    void reportAuthFailure(std::exception_ptr failure, const std::stop_token &token);
    void finishSignOut();


    // The account connection and the server watchers
    Connection m_connection;
    QList<Monitor> m_monitors;
    quint64 m_monitorListings = 0; // lists of watchers loaded and applied so far
    // The neighbour services, the clock and the diagnostics log
    std::unique_ptr<PrivateChatsService> m_privateChats;
    std::unique_ptr<SiteVisitsService> m_siteVisits;
    Clock &m_clock;
    std::unique_ptr<Diagnostics> m_diagnostics;
    // What the views show: the account and its storage
    std::optional<QString> m_email;
    std::optional<QString> m_protectedStorageError;
    bool m_isRetryingSavedAccess = false;
    // The session store reported its refresh token unsaved and has not saved it since.
    bool m_sessionUnsaved = false;
    // The storage warning shown was raised only by that unsaved session.
    bool m_storageWarningFromSession = false;
    // The configuration and the services the model is built from
    AppConfig m_config;
    std::unique_ptr<SessionSource> m_auth;
    std::unique_ptr<ApiClient> m_api;
    bool m_overlayPrepared = false;
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<XObserversService> m_xObservers;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<KeptPagesService> m_keptPages;
    std::unique_ptr<BrowserAccess> m_browserAccess;
    ReadSaved m_readSaved;
    WriteSaved m_writeSaved;
    std::unique_ptr<SecretServiceWatch> m_secretService;
    // The long tasks and the generations that void stale results
    // The work of the signed-in session: each sign-in, sign-out and retry of protected storage ends it.
    TaskScope m_sessionScope;
    TaskSlot m_authTask;
    TaskSlot m_streamTask;
    TaskSlot m_refreshTask;
    std::optional<QString> m_lastEventId;
    QPointer<QObject> m_keyboardMonitor;
    QMetaObject::Connection m_unlockObserver;
    bool m_started = false;
    quint64 m_refreshGeneration = 0;
    // The feature controllers, made last so that they go before the state and services they use
    std::unique_ptr<AccountController> m_account;
    // the synchronisation of this computer's watchers with the server
    std::unique_ptr<DeviceWatcherSync> m_deviceSync;
    // kept pages: their words watched here, their hand-over to the server and the sign-ins they ask for
    std::unique_ptr<KeptPagesController> m_keptPagesController;
    std::unique_ptr<WatcherListController> m_watcherList;
    std::unique_ptr<AlertIntake> m_intake;
    // the conversation: its lines, its focus, the turn and the offers of each reply
    std::unique_ptr<ConversationController> m_conversation;
};
