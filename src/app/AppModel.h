#pragma once

#include "account/ProtectedKeychainStore.h"
#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundPlayer.h"
#include "api/Alert.h"
#include "api/ApiClient.h"
#include "api/AppConfig.h"
#include "api/ConversationTurn.h"
#include "api/CredentialRequest.h"
#include "api/CurrentUser.h"
#include "api/IntegrationRecords.h"
#include "api/ModelTier.h"
#include "api/Monitor.h"
#include "api/PrivateChatRequest.h"
#include "api/SiteVisitRequest.h"
#include "app/AppModelDependencies.h"
#include "app/BrowserAccess.h"
#include "app/ChatTurn.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesService.h"
#include "app/SessionSource.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Notify.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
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

class AccountController;
class AlertIntake;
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
class SiteVisitsService;
class SecretServiceWatch;
class SessionController;
class SoundPlayer;
class WatcherListController;
class XObserversService;

// The central model of the program: one object for the whole run, on the main thread, shared by every
// view. It makes the services and the feature controllers and holds what they share (the configuration,
// the API client, the session's scope and generation) and, for now, the conversation with its long tasks
// and the generations that make stale results void.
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
    static inline const QString modelTierKeyPrefix = QStringLiteral("hkw.modelTier.");
    // Where a saved draft that cannot be read is kept, followed by the account.
    static inline const QString draftBackupKeyPrefix = QStringLiteral("draft-unreadable:");

    explicit AppModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- observable state ----
    const std::optional<PrivateChatRequest> &privateChatRequest() const { return m_privateChatRequest; }
    const std::optional<QUuid> &focusedSiteVisitID() const { return m_focusedSiteVisitID; }
    const QList<ChatTurn> &transcript() const { return m_transcript; }
    bool isLoadingConversation() const { return m_isLoadingConversation; }
    const std::optional<QString> &conversationStatus() const { return m_conversationStatus; }
    const std::optional<QString> &undoableListenerId() const { return m_undoableListenerId; }
    const std::optional<QUuid> &focusedPrivateID() const { return m_focusedPrivateID; }
    const std::optional<Monitor> &focused() const { return m_focused; }
    const std::optional<CredentialRequest> &pendingCredential() const { return m_pendingCredential; }
    const std::optional<SiteVisitRequest> &credentialAlternative() const { return m_credentialAlternative; }
    bool isSavingCredential() const { return m_isSavingCredential; }
    const std::optional<QString> &credentialStatus() const { return m_credentialStatus; }
    const std::optional<QString> &hookToShow() const { return m_hookToShow; }
    bool isInterpreting() const { return m_isInterpreting; }
    ModelTier modelTier() const { return m_modelTier; }
    const std::optional<CurrentUser::IntentModels> &configuredModels() const { return m_configuredModels; }
    bool hasChatDraft() const { return m_hasChatDraft; }
    void setHasChatDraft(bool value);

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
    BrowserAccess &browserAccess() { return *m_browserAccess; }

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

    // ---- the session context the controllers share ----
    // Protected storage as the model reads and writes it.
    const ReadSaved &readSaved() const { return m_readSaved; }
    const WriteSaved &writeSaved() const { return m_writeSaved; }
    // Stops the conversation's work and shows the storage failure: the draft is no longer saved, the
    // session's loops stop and its connection fails with the failure's text.
    void showProtectedStorageError(const ProtectedStorageError &error);
    // Creates the server watcher of an interpreted request and answers in the conversation; true when it
    // was created and the caller was not stopped.
    QCoro::Task<bool> startListener(ParsedIntent intent, QString summary, std::stop_token token);
    // Opens, or closes when it is open, the conversation of a watcher of this computer or of a
    // private-conversation watcher, named by its identifier (AppModelWatcherNeighbours.cpp).
    void openLocalConversation(const QUuid &siteVisitID);
    void togglePrivateConversationOf(const QUuid &privateID);
    // The server watcher just created is gone: the conversation no longer offers to undo it.
    void forgetUndoableListener(const QString &ruleId);
    // Ends with the session: a task started under it stops at sign-in, sign-out and the retry of
    // protected storage.
    TaskScope &sessionScope() { return m_sessionScope; }
    // The watcher of this computer was sent: the conversation it was asked in is no longer kept for it.
    void forgetRequestedIn(const QUuid &siteVisitID) { m_requestedIn.remove(siteVisitID); }
    // What the session asks of the conversation: it stops the conversation's work at sign-out
    // (cancelConversationWork) and at a retry of protected storage, where the draft waits too
    // (suspendConversation); connecting restores the account's draft, its pending private-conversation
    // offer and its model choice; a reload of the watchers follows the focused one; sign-out forgets the
    // draft's account, the offer, the model choice, the conversation with its focus and the credential
    // request, in that order.
    void cancelConversationWork();
    void suspendConversation();
    QCoro::Task<void> restoreDraft(QString account, bool force);
    void restorePendingPrivateChat();
    void selectModels(const QString &account, const std::optional<CurrentUser::IntentModels> &models);
    void followFocusedMonitor(const Monitor &previous, const QList<Monitor> &fetched, bool reloadFocusedConversation);
    void forgetDraftAccount();
    void clearPrivateChatRequest();
    void resetModelChoice();
    void clearConversationAtSignOut();
    // What else belonged to the account that signed out: its credential request and a running turn's
    // flag. The next account must never see them.
    void clearSignedOutAccount();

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

    // ---- start-up and cancelling ----
    // Begins the model's work once (the session's start-up); later calls do nothing.
    void start();
    // Stops whatever the conversation is doing (the Escape key).
    void cancelCurrentWork();

    // ---- state a test or a diagnostic may read ----
    quint64 sessionGeneration() const { return m_sessionScope.round(); }
    quint64 chatGeneration() const { return m_chatGeneration; }
    bool draftStorageReady() const { return m_draftStorageReady; }
    const std::optional<QString> &draftAccountId() const { return m_draftAccountId; }
    int contextAnchor() const { return m_contextAnchor; }

    // The account's session as its source keeps it (the tokens, the session store).
    SessionSource &sessionSource() { return *m_auth; }
    // The keyring's lock as the model follows it.
    SecretServiceWatch &secretService() { return *m_secretService; }



Q_SIGNALS:
    void transcriptChanged();
    void focusChanged();
    void conversationChanged(); // loading flag, status line, anchor, turn running, undo offer, webhook address
    void modelChoiceChanged(); // modelTier, configuredModels
    void privateChatRequestChanged();
    void credentialChanged();  // the requested key, its alternative, its saving flag and status
    void hasChatDraftChanged();
    // This computer's watchers, their statuses or their history changed.
    void siteVisitsChanged();

private:
    template<typename T, typename Signal>
    void assign(T &field, T value, Signal signal)
    {
        assignAndNotify(this, field, std::move(value), signal);
    }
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

    // ---- operations of later subsystems that the core calls (defined beside their subsystem) ----
    void loadConversation(const Monitor &monitor);

    // The neighbour services, the clock and the diagnostics log
    std::unique_ptr<PrivateChatsService> m_privateChats;
    std::unique_ptr<SiteVisitsService> m_siteVisits;
    Clock &m_clock;
    std::unique_ptr<Diagnostics> m_diagnostics;
    // What the views show: the conversation and its offers, the history, the account and its storage
    std::optional<PrivateChatRequest> m_privateChatRequest;
    std::optional<QUuid> m_focusedSiteVisitID;
    int m_contextAnchor = 0;
    // The lines of the private conversation being closed are being stored.
    bool m_keepingPrivateLines = false;
    QList<ChatTurn> m_transcript;
    bool m_isLoadingConversation = false;
    std::optional<QString> m_conversationStatus;
    std::optional<QString> m_undoableListenerId;
    std::optional<QUuid> m_focusedPrivateID;
    std::optional<Monitor> m_focused;
    std::optional<CredentialRequest> m_pendingCredential;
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
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<XObserversService> m_xObservers;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<KeptPagesService> m_keptPages;
    std::unique_ptr<BrowserAccess> m_browserAccess;
    ReadSaved m_readSaved;
    WriteSaved m_writeSaved;
    std::unique_ptr<SecretServiceWatch> m_secretService;
    // The long tasks and the generations that void stale results, and the draft
    // The work of the signed-in session: each sign-in, sign-out and retry of protected storage ends it.
    TaskScope m_sessionScope;
    TaskSlot m_chatTask;
    TaskSlot m_settleTask;
    bool m_hasChatDraft = false;
    TaskSlot m_conversationTask;
    quint64 m_chatGeneration = 0;
    std::optional<QString> m_draftAccountId;
    bool m_draftStorageReady = false;
    QHash<QUuid, QList<ConversationTurn>> m_requestedIn;
    // The feature controllers, made last so that they go before the state and services they use
    std::unique_ptr<AccountController> m_account;
    // the synchronisation of this computer's watchers with the server
    std::unique_ptr<DeviceWatcherSync> m_deviceSync;
    // kept pages: their words watched here, their hand-over to the server and the sign-ins they ask for
    std::unique_ptr<KeptPagesController> m_keptPagesController;
    std::unique_ptr<WatcherListController> m_watcherList;
    std::unique_ptr<AlertIntake> m_intake;
    // the signed-in session, made last so that its loops stop first
    std::unique_ptr<SessionController> m_session;
};
