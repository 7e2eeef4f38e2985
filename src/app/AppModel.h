#pragma once

#include "account/ProtectedKeychainStore.h"
#include "account/SeenEventStore.h"
#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundPlayer.h"
#include "api/AccountAuthorizationOffer.h"
#include "api/Alert.h"
#include "api/AlertHistoryItem.h"
#include "api/ApiClient.h"
#include "api/AppConfig.h"
#include "api/ConversationTurn.h"
#include "api/CredentialRequest.h"
#include "api/CurrentUser.h"
#include "api/IntegrationRecords.h"
#include "api/ModelTier.h"
#include "api/Monitor.h"
#include "api/Plans.h"
#include "api/PrivateChatRequest.h"
#include "api/SiteVisitRequest.h"
#include "api/SurfacePreference.h"
#include "app/BrowserAccess.h"
#include "app/ChatTurn.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesService.h"
#include "app/SessionSource.h"
#include "app/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Notify.h"
#include "platform/Tasks.h"
#include "sitevisits/MoneyEcho.h"
#include "sitevisits/SiteVisitRecord.h"
#include "ui/SoundTarget.h"
#include "ui/watchers/WatcherRow.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ApiClient;
class BrowserAccess;
class Clock;
class DeviceWatcherSync;
class Diagnostics;
class KeptPagesController;
class KeptPagesService;
class OverlayController;
class Preferences;
class PrivateChatsService;
class ProtectedStorageError;
class SeenEventStore;
class SiteVisitsService;
class SecretServiceWatch;
class SoundPlayer;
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
    static inline const QString modelTierKeyPrefix = QStringLiteral("hkw.modelTier.");
    // Where a saved draft that cannot be read is kept, followed by the account.
    static inline const QString draftBackupKeyPrefix = QStringLiteral("draft-unreadable:");

    explicit AppModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- observable state ----
    const Connection &connection() const { return m_connection; }
    const QList<Monitor> &monitors() const { return m_monitors; }
    const std::optional<PrivateChatRequest> &privateChatRequest() const { return m_privateChatRequest; }
    const std::optional<QUuid> &focusedSiteVisitID() const { return m_focusedSiteVisitID; }
    const QList<AlertHistoryItem> &alertHistory() const { return m_alertHistory; }
    const std::optional<QString> &historyStatus() const { return m_historyStatus; }
    bool isLoadingHistory() const { return m_isLoadingHistory; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &protectedStorageError() const { return m_protectedStorageError; }
    bool isRetryingSavedAccess() const { return m_isRetryingSavedAccess; }
    const QList<ChatTurn> &transcript() const { return m_transcript; }
    bool isLoadingConversation() const { return m_isLoadingConversation; }
    const std::optional<QString> &conversationStatus() const { return m_conversationStatus; }
    const std::optional<QString> &undoableListenerId() const { return m_undoableListenerId; }
    const std::optional<QUuid> &focusedPrivateID() const { return m_focusedPrivateID; }
    const std::optional<Monitor> &focused() const { return m_focused; }
    const QMap<QString, SurfacePreference> &surfacePreferences() const { return m_surfacePreferences; }
    const QList<UserSecret> &secrets() const { return m_secrets; }
    const std::optional<CredentialRequest> &pendingCredential() const { return m_pendingCredential; }
    const std::optional<AccountAuthorizationOffer> &pendingAuthorization() const { return m_pendingAuthorization; }
    const std::optional<YouTubeAccess> &youtubeAccess() const { return m_youtubeAccess; }
    const std::optional<QString> &authorizationStatus() const { return m_authorizationStatus; }
    bool isAuthorizing() const { return m_isAuthorizing; }
    const std::optional<SiteVisitRequest> &credentialAlternative() const { return m_credentialAlternative; }
    bool isSavingCredential() const { return m_isSavingCredential; }
    const std::optional<QString> &credentialStatus() const { return m_credentialStatus; }
    const std::optional<QString> &hookToShow() const { return m_hookToShow; }
    bool isInterpreting() const { return m_isInterpreting; }
    ModelTier modelTier() const { return m_modelTier; }
    const std::optional<CurrentUser::IntentModels> &configuredModels() const { return m_configuredModels; }
    bool hasChatDraft() const { return m_hasChatDraft; }
    void setHasChatDraft(bool value);
    const std::optional<UsageStatus> &usage() const { return m_usage; }
    const std::optional<PlanCatalog> &planCatalog() const { return m_planCatalog; }
    bool showingPlans() const { return m_showingPlans; }
    const std::optional<QString> &accountStatus() const { return m_accountStatus; }
    const QList<ConnectedService> &servers() const { return m_servers; }
    const std::optional<QString> &serverStatus() const { return m_serverStatus; }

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
    // The synchronisation of this computer's watchers with the server.
    DeviceWatcherSync &deviceSync() { return *m_deviceSync; }
    KeptPagesService &keptPages() { return *m_keptPages; }
    // What the kept pages ask of the model, and the sign-ins they ask for.
    KeptPagesController &keptPagesController() { return *m_keptPagesController; }

    // The tiers the composer offers: none without configured models, only fast when both tiers name the
    // same model, otherwise fast then smart.
    QList<ModelTier> availableModels() const;

    // ==== the conversation (AppModelConversation.cpp) ====
    // Appends one app line to the open conversation (saving the draft like every change of the lines).
    void appendAppLine(const QString &text, std::optional<QString> exchangeId = std::nullopt);
    // The shown name of a configured interpreter model ("deepseek-flash" is "DeepSeek Flash").
    static QString modelDisplayName(const QString &configured);
    // The shown name of the current tier's model; none without configured models.
    std::optional<QString> interpretationModel() const;
    // The entries of the model menu, fast first with its " · default" suffix; empty without models.
    QList<QPair<ModelTier, QString>> availableModelNames() const;
    // Chooses the tier for this account; ignored while a turn runs, while signed out, or for a tier the
    // menu does not offer.
    void selectModel(ModelTier tier);

    // A message of the user: appends the person's line and starts the turn; returns at once. Nothing
    // happens for a blank message, while a turn runs, while the draft cannot be saved or while
    // protected storage reports an error.
    void ask(const QString &text);
    // Removes the server watcher just created in this conversation; returns at once.
    void undoLastListener();
    // Puts the webhook address shown once on the clipboard and lets the conversation close.
    void copyHook();
    // Saves the typed key among the account's keys and goes on with the setup; returns at once.
    void saveRequestedCredential(const QString &text);
    // Sets up the watcher of this computer offered instead of the key.
    void useCredentialAlternative();
    // Forgets the requested key, its alternative and the last failure text (the form's Cancel).
    void clearCredentialRequest();
    // Closes the open conversation: true when it closed. The lines of an open private conversation are
    // kept with its watcher first; until the centre has stored them nothing changes and the answer is
    // false, and once stored the conversation closes, unless it changed meanwhile. When the centre
    // refuses them the conversation stays open beside its storage error.
    bool closeCurrentConversation();
    // Opens the conversation of a server watcher (none: closes the open one).
    void focus(const std::optional<Monitor> &monitor);
    // Opens, or closes when it is open, the conversation of a watcher of this computer.
    void talkAbout(const SiteVisitsService::Record &record);
    // Opens, or closes when it is open, the conversation of a private-conversation watcher.
    void togglePrivateConversation(const PrivateChatsService::Record &record);
    // Authorizes the offered private-conversation watcher.
    void authorizePrivateChat();
    // Puts the open conversation on the clipboard as plain text.
    void copyTranscript();
    // The conversation each new watcher of this computer was asked for in, until it is first sent.
    const QHash<QUuid, QList<ConversationTurn>> &requestedIn() const { return m_requestedIn; }

    // ---- start-up, keys and cancelling ----
    // Begins the model's work once: keys, kept pages, browser access, the screen-unlock follow-up and
    // the session restore. Later calls do nothing.
    void start();
    bool started() const { return m_started; }
    // Stops whatever the conversation is doing (the Escape key).
    void cancelCurrentWork();

    // ---- the alert stream ----
    // One alert from the stream. What happens to it is the delivery decision's.
    void receive(const Alert &alert);

    // ---- state a test or a diagnostic may read ----
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    quint64 refreshGeneration() const { return m_refreshGeneration; }
    quint64 historyGeneration() const { return m_historyGeneration; }
    quint64 chatGeneration() const { return m_chatGeneration; }
    const std::optional<QString> &lastEventId() const { return m_lastEventId; }
    bool draftStorageReady() const { return m_draftStorageReady; }
    const std::optional<QString> &draftAccountId() const { return m_draftAccountId; }
    int contextAnchor() const { return m_contextAnchor; }

    // Reloads the watchers and what depends on them; never fails. See the source for the steps.
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation);

    // ---- the session context the controllers share ----
    // Lists of watchers loaded and applied so far.
    quint64 monitorListings() const { return m_monitorListings; }
    // The watcher of this computer was sent: the conversation it was asked in is no longer kept for it.
    void forgetRequestedIn(const QUuid &siteVisitID) { m_requestedIn.remove(siteVisitID); }

    // ==== alert intake, history, sign-in and sign-out, account state ====
    // (AppModelDelivery.cpp, AppModelTelemetry.cpp, AppModelLocalAlerts.cpp, AppModelHistory.cpp,
    // AppModelSignIn.cpp, AppModelAccount.cpp)

    // The source glyph of a server watcher: a symbol shown before the alert's capsule text, and the
    // lower-case source names that make it redundant when the capsule text begins with one of them.
    struct AlertGlyph
    {
        QString symbol;
        QSet<QString> names;
        bool operator==(const AlertGlyph &) const = default;
    };
    static AlertGlyph glyph(const Monitor::Rule &rule);
    // The place under which money amounts of a watcher are compared, if any.
    static std::optional<QString> moneyPlace(const Monitor::Rule &rule);

    // An alert raised on this computer (previews, announcements, private conversations, watchers of this
    // computer): queued on the band with the current look, without the server checks and receipts.
    void showPreview(const Alert &alert);
    // Announces a watcher just created.
    void announceCreated(const QString &text, const std::optional<QString> &color, std::optional<double> volume);
    // Reloads the account's saved alerts; never fails (a failure leaves historyStatus). A stopped token
    // applies nothing but still ends the loading flag of the newest load.
    QCoro::Task<void> refreshHistory(std::stop_token token = {});

    // Sign-in by browser approval, then connecting; returns at once.
    void signIn();
    // Tries protected storage again (the user may be asked once), then reconnects; returns at once.
    // The same retry runs by itself, asking nobody, when the keyring is unlocked while the storage
    // warning is up.
    void retrySavedAccess();
    // Stops the account's work, removes its saved keys' local copies, signs the session out and clears
    // the account's state; returns after the synchronous steps.
    void signOut();
    // Shows an account message for 8 s; a newer message replaces it and its timer.
    void showAccountStatus(const QString &text);

    // ---- plans, billing, export and deletion ----
    // Loads the usage, and the catalogue while none is held; stores what arrived unless the session
    // changed meanwhile. Failures keep the previous values.
    QCoro::Task<void> refreshPlan();
    // Shows the plans sheet and reloads the plan.
    void openPlans();
    // Cleared by the plans sheet when it closes.
    void setShowingPlans(bool showing);
    // Asks the server for the billing page and opens it (https only), or says paying is not available.
    void openBilling();
    // Saves the account's data into the Downloads folder and says where.
    void exportAccount();
    // Deletes the account, then signs out; a failure is said and the session stays.
    void deleteAccount();
    // Replaces the folder exports go to (tests); empty restores the Downloads folder.
    void setExportFolder(QString folder) { m_exportFolder = std::move(folder); }
    // Stops a running authorisation of an outside account and forgets the offer.
    void cancelAccountAuthorization();

    // ---- outside accounts, tool servers and saved keys (AppModelConnections.cpp) ----
    // Connects an outside account by browser authorization, or uses one already connected, then creates
    // the offered watcher (connectionOnly: YouTube from the connections pane, no watcher). Returns at once.
    void authorizeAccount(std::optional<QString> connectionId, bool connectionOnly);
    void disconnectYouTube(const QString &id);
    // Reloads the tool servers and the YouTube access.
    QCoro::Task<void> refreshServers();
    void connectServer(const QString &name, const QString &url, const QString &header, const QString &token);
    void disconnectServer(const ConnectedService &server);
    // Reloads the saved keys, and the values this computer kept for them.
    QCoro::Task<void> refreshSecrets();
    void saveSecret(const QString &name, const QString &value, const QString &allowedOrigin);
    // The value this computer kept for a key, as last read from protected storage; none when it kept none.
    std::optional<QString> revealSecret(const UserSecret &secret) const;
    void deleteSecret(const UserSecret &secret);

    // Receipt uploads running now.
    int telemetryInFlight() const { return m_telemetryInFlight; }
    const MoneyEcho &moneyEcho() const { return m_moneyEcho; }
    // The player of sound previews in the watcher list.
    SoundPlayer &soundAudition() { return *m_soundAudition; }
    SessionSource &session() { return *m_auth; }
    // The keyring's lock as the model follows it.
    SecretServiceWatch &secretService() { return *m_secretService; }

    // ==== the watcher list (AppModelWatcherRows.cpp, AppModelWatchers.cpp, AppModelSoundTargets.cpp) ====
    // Every watcher of the account as one row: private conversations, then this computer's watchers,
    // then the server's (a server watcher mirrored from this computer is listed once, as its row here).
    // Derived at most once per event-loop turn, however many of its inputs changed; watcherRowsChanged()
    // tells when it differs. Rows keep their identifiers from one derivation to the next.
    const QList<WatcherRow> &watcherRows();
    // The colour class of a status text of this computer's watchers.
    static WatcherTone tone(const std::optional<QString> &status, bool active);
    // The icon name of a server watcher's source.
    static QString symbol(const Monitor &monitor);

    // Changes of one server watcher. Those that talk to the server start a task and return at once; a
    // failure appends one line with the error to the open conversation. Out-of-range values do nothing.
    void update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery);
    void setAlertVolume(const Monitor &monitor, double volume);
    void setAlertDuration(const Monitor &monitor, qint64 milliseconds);
    void setChoice(const Monitor &monitor, const QString &field, const QString &value);
    // The watcher's own sound on every device; throws what the server answered.
    QCoro::Task<void> setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds);
    // This computer's sound override of a server watcher.
    void setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets);
    bool isMutedHere(const Monitor &monitor) const;
    // Pauses an active watcher (its alerts leave the band at once) or resumes a paused one.
    void toggle(const Monitor &monitor);
    void remove(const Monitor &monitor);
    // Asks the server for a test alert to the account.
    void sendTestEvent();
    // Plays a delivery, or one look setting, as a preview alert on this computer.
    void preview(const Monitor::Rule::Delivery &delivery, const QString &title, const std::optional<QString> &ruleID);
    void preview(SoundKey sound);
    void preview(Style style);
    void preview(Level level);

    // Every watcher as the sound library sees it: server watchers, this computer's, private conversations.
    QList<SoundTarget> soundTargets() const;
    // Stores a selection where that kind of watcher keeps it; throws when it could not.
    QCoro::Task<void> saveSounds(QString targetID, MonitorSoundSelection selection);
    // Plays a selection as a preview.
    void testSounds(const MonitorSoundSelection &selection);


Q_SIGNALS:
    void connectionChanged();
    void monitorsChanged();
    void emailChanged();
    void protectedStorageErrorChanged();
    void transcriptChanged();
    void focusChanged();
    void conversationChanged(); // loading flag, status line, anchor, turn running, undo offer, webhook address
    void surfacePreferencesChanged();
    void secretsChanged();
    void modelChoiceChanged(); // modelTier, configuredModels
    void historyChanged();     // alertHistory, historyStatus, isLoadingHistory
    void privateChatRequestChanged();
    void accountChanged();     // usage, plans, account status, servers, authorisation and credential state
    void hasChatDraftChanged();
    // Escape: open inline editors of the watcher rows close.
    void collapseWatcherEditors();
    // An alert reached the model from the stream (after the stream's generation check).
    void alertReceived(const Alert &alert);
    // Alert intake: the receipt uploads running.
    void telemetryInFlightChanged();
    // An approved sign-in asks for the program to come to the front.
    void activationRequested();
    // Sign-out has cleared the account's state; whoever keeps more of the account forgets it now.
    void accountCleared();
    // The watcher list differs from what watcherRows() gave last.
    void watcherRowsChanged();
    // This computer's watchers, their statuses or their history changed.
    void siteVisitsChanged();

private:
    template<typename T, typename Signal>
    void assign(T &field, T value, Signal signal)
    {
        assignAndNotify(this, field, std::move(value), signal);
    }
    void setConnection(Connection connection) { assign(m_connection, std::move(connection), &AppModel::connectionChanged); }
    void setTranscript(QList<ChatTurn> transcript);
    // ---- the conversation (AppModelConversation*.cpp, AppModelListenerCreation.cpp, AppModelCredentials.cpp) ----
    // What a turn keeps from its start to its end.
    struct Turn
    {
        quint64 generation = 0;
        quint64 session = 0;
        QString exchangeId;
        QString message; // as typed
        std::optional<Monitor> focused;
        std::optional<QUuid> focusedSiteVisit;
        // The turn was cancelled, or the conversation or the session moved on.
        bool stale(const AppModel *model, const std::stop_token &token) const;
    };
    void appendLine(ChatTurn turn);
    bool beginTurn(const QString &text);
    QCoro::Task<void> runTurn(Turn turn, std::stop_token token);
    void changeVolume(const Turn &turn, const SiteVisitsService::Record &record, double current, double volume);
    QCoro::Task<void> refine(Turn turn, std::stop_token token);
    QCoro::Task<void> interpret(Turn turn, std::stop_token token);
    QList<ChatTurn> currentRequestLines() const;
    QStringList recentContext() const;
    QList<ChatLine> recentChat() const;
    QCoro::Task<void> actOnReply(IntentReply reply, Turn turn, std::stop_token token);
    QCoro::Task<void> actOnSiteVisit(IntentReply::SiteVisit offer, Turn turn);
    QCoro::Task<void> createPhoneWatch(IntentReply::PhoneWatch offer, Turn turn);
    QCoro::Task<bool> createPhoneWatcher(PhoneWatchOffer offer, std::optional<QString> soundKey,
                                         std::optional<QString> soundCategory, QList<ConversationTurn> conversation);
    // Creates the server watcher of an interpreted request and answers in the conversation; true when it
    // was created and the caller was not stopped.
    QCoro::Task<bool> startListener(ParsedIntent intent, QString summary, std::stop_token token);
    void startRefresh(bool includeAncillaryState);
    static QCoro::Task<void> refreshAfterChange(QPointer<AppModel> self, bool includeAncillaryState);
    // Closes the conversation 0.75 s from now unless something changed meanwhile.
    void settleChat();
    QCoro::Task<void> settleAfterPause(quint64 generation, std::optional<QUuid> siteVisit, std::optional<QUuid> privateChat,
                                       std::stop_token token);
    QCoro::Task<void> undoListener(QString id);
    QCoro::Task<void> loadConversationTask(QString ruleId, std::stop_token token);
    // Closes the open conversation and then runs `next`; true when both happened at once. An open private
    // conversation closes, and `next` runs, only once its lines are stored.
    bool closeConversationThen(std::function<void()> next);
    void clearConversation();
    QCoro::Task<void> keepPrivateLinesThenClose(QUuid id, QList<PrivateChatsService::Message> messages, quint64 generation,
                                                QList<ChatTurn> lines, std::function<void()> next, std::shared_ptr<bool> closed);
    void openServerConversation(const std::optional<Monitor> &monitor);
    void openSiteVisitConversation(const SiteVisitsService::Record &record);
    void openPrivateConversation(const PrivateChatsService::Record &record);
    QCoro::Task<void> saveCredentialTask(CredentialRequest request, QString value, quint64 chat, quint64 session,
                                         std::stop_token token);
    void wireCallbacks();
    void wireSiteVisits();
    // A match of one of this computer's watchers becomes an alert (AppModelSiteVisitAlerts.cpp).
    void siteVisitOccurred(const SiteVisitOccurrence &occurrence);

    // ---- start-up ----
    bool handleKey(QObject *receiver, class QKeyEvent *event);
    // Makes the band windows, fonts and sound output ready for the first alert, once.
    void prepareOverlay();
    void askForBrowserAccessIfWatching();
    QCoro::Task<void> askAfterUnlock();
    QCoro::Task<void> authenticate(std::stop_token token);
    void showProtectedStorageError(const ProtectedStorageError &error);
    // The session store could not save the session's refresh token and keeps trying: the storage
    // warning shows while the account's work goes on. Once saved, a warning raised only by that clears.
    void showSessionUnsaved();
    void sessionSavedAgain();
    // Connected: the storage warning goes, unless the session's save is still being retried.
    void settleStorageWarning();

    // ---- connecting ----
    QCoro::Task<void> restoreConnection(bool reloadSavedState, std::stop_token token);
    QCoro::Task<void> connect(bool reloadSavedState, std::stop_token token);
    QCoro::Task<void> restoreDraft(QString account, bool force);
    void restorePendingPrivateChat();
    QCoro::Task<void> carryDevelopmentWatchers(QString account);

    // ---- the loops ----
    void startStream();
    // Reads a stream that connecting opened early; the loop opens the next ones itself.
    void startStream(std::unique_ptr<AlertStream> opened, std::stop_token token);
    void startRefreshing();
    QCoro::Task<void> streamLoop(quint64 generation, std::stop_token token, std::unique_ptr<AlertStream> opened);
    QCoro::Task<void> refreshLoop(std::stop_token token);

    // ---- operations of later subsystems that the core calls (defined beside their subsystem) ----
    void loadConversation(const Monitor &monitor);
    void reportTelemetry(const Alert &alert, const QString &stage);

    // ==== alert intake, history, sign-in and sign-out (defined beside the public block's operations) ====
    void wireIntakeCallbacks();
    void setTelemetryInFlight(int value);
    void startBackgroundRefresh();
    QCoro::Task<void> uploadReceipt(QString alertId, QString stage, qint64 elapsedMs, quint64 generation);
    QCoro::Task<void> signInTask(quint64 generation, std::stop_token token);
    void startSavedAccessRetry(bool userAsked);
    QCoro::Task<void> retryTask(bool userAsked, std::stop_token token);
    // The keyring was unlocked: a storage warning that is up is retried, asking nobody.
    void retryAfterUnlock();
    QCoro::Task<void> signOutTask(QList<UserSecret> secrets, std::stop_token token);
    void reportAuthFailure(std::exception_ptr failure, const std::stop_token &token);
    void finishSignOut();
    void clearSignedOutAccount();

    // ==== the watcher list (defined beside its public operations) ====
    struct WatcherRowCache;
    struct DeliveryQueues;
    void wireWatcherRows();
    void watcherInputsChanged();
    void deriveWatcherRows();
    WatcherRow serverRow(const Monitor &monitor);
    WatcherRow localRow(const SiteVisitsService::Record &record);
    WatcherRow privateChatRow(const PrivateChatsService::Record &record);
    QCoro::Task<void> sendDeliveryChanges(QString ruleId);
    void queueDeliveryChange(const Monitor &monitor, std::function<void(Monitor::Rule::Delivery &)> apply,
                             std::function<QCoro::Task<void>(ApiClient &, QString, Monitor::Rule::Delivery)> send,
                             bool reloadAncillaryState);
    QCoro::Task<void> setLocalTask(Monitor monitor, SurfacePreference preference);
    QCoro::Task<void> toggleTask(Monitor monitor);
    QCoro::Task<void> removeTask(Monitor monitor, quint64 generation);
    QCoro::Task<void> testEventTask();
    // Operations of the conversation and of this computer's watchers that the rows call.
    void openLocalConversation(const QUuid &siteVisitID);
    void togglePrivateConversationOf(const QUuid &privateID);

    QCoro::Task<void> authorizationTask(AccountAuthorizationProvider provider, std::optional<AccountAuthorizationOffer> offer,
                                        std::optional<QString> connectionId, bool connectionOnly, quint64 slot,
                                        std::stop_token token);
    QCoro::Task<void> connectServerTask(QString name, QString url, QString header, QString accessToken,
                                        std::stop_token token);
    QCoro::Task<void> disconnectServerTask(QString name);
    QCoro::Task<void> disconnectYouTubeTask(QString id);
    QCoro::Task<void> saveSecretTask(QString name, QString value, QString allowedOrigin, std::stop_token token);
    QCoro::Task<void> deleteSecretTask(UserSecret secret, std::stop_token token);
    QCoro::Task<void> runBilling();
    QCoro::Task<void> runExport();
    QCoro::Task<void> runDeletion();
    MoneyEcho m_moneyEcho;

    // The account connection and the server watchers
    Connection m_connection;
    QList<Monitor> m_monitors;
    quint64 m_monitorListings = 0; // lists of watchers loaded and applied so far
    // The neighbour services, the clock and the diagnostics log
    std::unique_ptr<PrivateChatsService> m_privateChats;
    std::unique_ptr<SiteVisitsService> m_siteVisits;
    Clock &m_clock;
    std::unique_ptr<Diagnostics> m_diagnostics;
    // What the views show: the conversation and its offers, the history, the account and its storage,
    // this computer's sound settings, the keys and outside accounts
    std::optional<PrivateChatRequest> m_privateChatRequest;
    std::optional<QUuid> m_focusedSiteVisitID;
    QList<AlertHistoryItem> m_alertHistory;
    std::optional<QString> m_historyStatus;
    bool m_isLoadingHistory = false;
    std::optional<QString> m_email;
    std::optional<QString> m_protectedStorageError;
    bool m_isRetryingSavedAccess = false;
    // The session store reported its refresh token unsaved and has not saved it since.
    bool m_sessionUnsaved = false;
    // The storage warning shown was raised only by that unsaved session.
    bool m_storageWarningFromSession = false;
    int m_contextAnchor = 0;
    // The lines of the private conversation being closed are being stored.
    bool m_keepingPrivateLines = false;
    QList<ChatTurn> m_transcript;
    bool m_isLoadingConversation = false;
    std::optional<QString> m_conversationStatus;
    std::optional<QString> m_undoableListenerId;
    std::optional<QUuid> m_focusedPrivateID;
    std::optional<Monitor> m_focused;
    QMap<QString, SurfacePreference> m_surfacePreferences;
    QList<UserSecret> m_secrets;
    // The values this computer kept for the listed keys, by key identifier.
    QHash<QString, QString> m_secretValues;
    std::optional<CredentialRequest> m_pendingCredential;
    std::optional<AccountAuthorizationOffer> m_pendingAuthorization;
    std::optional<YouTubeAccess> m_youtubeAccess;
    std::optional<QString> m_authorizationStatus;
    bool m_isAuthorizing = false;
    TaskSlot m_authorizationTask;
    std::optional<SiteVisitRequest> m_credentialAlternative;
    bool m_isSavingCredential = false;
    std::optional<QString> m_credentialStatus;
    std::optional<QString> m_hookToShow;
    bool m_isInterpreting = false;
    ModelTier m_modelTier = ModelTier::fast;
    std::optional<CurrentUser::IntentModels> m_configuredModels;
    // The configuration and the services the model is built from
    AppConfig m_config;
    std::unique_ptr<SessionSource> m_auth;
    std::unique_ptr<ApiClient> m_api;
    bool m_overlayPrepared = false;
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<SoundPlayer> m_soundAudition;
    std::unique_ptr<XObserversService> m_xObservers;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SeenEventStore> m_seen;
    std::unique_ptr<KeptPagesService> m_keptPages;
    std::unique_ptr<BrowserAccess> m_browserAccess;
    ReadSaved m_readSaved;
    WriteSaved m_writeSaved;
    std::unique_ptr<SecretServiceWatch> m_secretService;
    // The long tasks and the generations that void stale results, the draft, receipts, the plan and tool
    // servers
    TaskSlot m_authTask;
    TaskSlot m_chatTask;
    TaskSlot m_settleTask;
    bool m_hasChatDraft = false;
    TaskSlot m_streamTask;
    TaskSlot m_refreshTask;
    TaskSlot m_conversationTask;
    TaskSlot m_secretTask;
    std::optional<QString> m_lastEventId;
    QPointer<QObject> m_keyboardMonitor;
    QMetaObject::Connection m_unlockObserver;
    bool m_started = false;
    quint64 m_sessionGeneration = 0;
    quint64 m_refreshGeneration = 0;
    quint64 m_historyGeneration = 0;
    quint64 m_chatGeneration = 0;
    std::optional<QString> m_draftAccountId;
    bool m_draftStorageReady = false;
    int m_telemetryInFlight = 0;
    std::optional<UsageStatus> m_usage;
    std::optional<PlanCatalog> m_planCatalog;
    bool m_showingPlans = false;
    std::optional<QString> m_accountStatus;
    TaskSlot m_accountStatusTask;
    QString m_exportFolder;
    QList<ConnectedService> m_servers;
    std::optional<QString> m_serverStatus;
    TaskSlot m_serverTask;
    QHash<QUuid, QList<ConversationTurn>> m_requestedIn;
    // the watcher list
    QList<WatcherRow> m_watcherRows;
    bool m_watcherRowsDirty = true;
    bool m_watcherRowsScheduled = false;
    std::shared_ptr<WatcherRowCache> m_watcherRowCache;
    std::shared_ptr<DeliveryQueues> m_deliveryQueues;
    // the synchronisation of this computer's watchers with the server
    std::unique_ptr<DeviceWatcherSync> m_deviceSync;
    // kept pages: their words watched here, their hand-over to the server and the sign-ins they ask for
    std::unique_ptr<KeptPagesController> m_keptPagesController;
};
