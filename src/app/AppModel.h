#pragma once

#include "api/AppConfig.h"
#include "app/AppModelDependencies.h"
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
class SessionController;
class SessionSource;
class SoundPlayer;
class WatcherListController;
class XObserversService;

// The central model of the program: one object for the whole run, on the main thread, shared by every
// view. It makes the services and the feature controllers and holds what they share (the configuration,
// the API client, the session's scope and generation).
//
// Observable properties announce a change (their own signal) only when the new value differs from the
// one held.
class AppModel : public QObject
{
    Q_OBJECT
public:
    using ReadSaved = AppModelDependencies::ReadSaved;
    using WriteSaved = AppModelDependencies::WriteSaved;
    using Dependencies = AppModelDependencies;

    static inline const QString appVersion = QStringLiteral("0.1.1");
    static inline const QString developmentAccountKey = QStringLiteral("hkw.developmentAccount");

    explicit AppModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppModel() override;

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
    // The signed-in session: start-up, sign-in and sign-out, connecting, the stream and refresh loops.
    SessionController &session() { return *m_session; }
    const SessionController &session() const { return *m_session; }
    ConversationController &conversation() { return *m_conversation; }
    const ConversationController &conversation() const { return *m_conversation; }

    // ---- the session context the controllers share ----
    // Protected storage as the model reads and writes it.
    const ReadSaved &readSaved() const { return m_readSaved; }
    const WriteSaved &writeSaved() const { return m_writeSaved; }
    // Ends with the session: a task started under it stops at sign-in, sign-out and the retry of
    // protected storage.
    TaskScope &sessionScope() { return m_sessionScope; }

    // ---- start-up and cancelling ----
    // Begins the model's work once (the session's start-up); later calls do nothing.
    void start();
    // Stops whatever the conversation is doing (the Escape key).
    void cancelCurrentWork();

    // ---- state a test or a diagnostic may read ----
    quint64 sessionGeneration() const { return m_sessionScope.round(); }

    // The account's session as its source keeps it (the tokens, the session store).
    SessionSource &sessionSource() { return *m_auth; }
    // The keyring's lock as the model follows it.
    SecretServiceWatch &secretService() { return *m_secretService; }

Q_SIGNALS:
    // This computer's watchers, their statuses or their history changed.
    void siteVisitsChanged();

private:
    void wireCallbacks();
    void wireSiteVisits();

    // The neighbour services, the clock and the diagnostics log
    std::unique_ptr<PrivateChatsService> m_privateChats;
    std::unique_ptr<SiteVisitsService> m_siteVisits;
    Clock &m_clock;
    std::unique_ptr<Diagnostics> m_diagnostics;
    // The configuration and the services the model is built from
    AppConfig m_config;
    std::unique_ptr<SessionSource> m_auth;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<XObserversService> m_xObservers;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<KeptPagesService> m_keptPages;
    ReadSaved m_readSaved;
    WriteSaved m_writeSaved;
    std::unique_ptr<SecretServiceWatch> m_secretService;
    // The work of the signed-in session: each sign-in, sign-out and retry of protected storage ends it.
    TaskScope m_sessionScope;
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
    // the signed-in session, made last so that its loops stop first
    std::unique_ptr<SessionController> m_session;
};
