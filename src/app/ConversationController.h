#pragma once

#include "api/ConversationTurn.h"
#include "api/CredentialRequest.h"
#include "api/CurrentUser.h"
#include "api/IntentReply.h"
#include "api/ModelTier.h"
#include "api/Monitor.h"
#include "api/PrivateChatRequest.h"
#include "api/SiteVisitRequest.h"
#include "app/ChatTurn.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AppModel;

// The conversation on the app model: its lines (the account's draft while no server watcher is
// focused), the watcher it is about, the interpreter's turn and what each reply leads to, the key a
// reply asks for, the offers to undo a watcher just created and to copy its webhook address, and the
// interpreter model tier.
//
// The session's work is the model's; it tells this controller when the session stops, when protected
// storage fails, when the account's draft is to be read and when the watchers were reloaded.
class ConversationController : public QObject
{
    Q_OBJECT
public:
    static inline const QString modelTierKeyPrefix = QStringLiteral("hkw.modelTier.");
    // Where a saved draft that cannot be read is kept, followed by the account.
    static inline const QString draftBackupKeyPrefix = QStringLiteral("draft-unreadable:");

    explicit ConversationController(AppModel &app);
    ~ConversationController() override;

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

    // ---- state a test or a diagnostic may read ----
    quint64 chatGeneration() const { return m_chatGeneration; }
    bool draftStorageReady() const { return m_draftStorageReady; }
    const std::optional<QString> &draftAccountId() const { return m_draftAccountId; }
    int contextAnchor() const { return m_contextAnchor; }

    // The tiers the composer offers: none without configured models, only fast when both tiers name the
    // same model, otherwise fast then smart.
    QList<ModelTier> availableModels() const;

    // ==== the conversation (ConversationController.cpp) ====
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
    // Stops whatever the conversation is doing (the Escape key): a running turn or loading history
    // stops with a line saying so, and the conversation closes.
    void cancel();
    // The conversation each new watcher of this computer was asked for in, until it is first sent.
    const QHash<QUuid, QList<ConversationTurn>> &requestedIn() const { return m_requestedIn; }

    // ---- what the other features ask of the conversation ----
    // Creates the server watcher of an interpreted request and answers in the conversation; true when it
    // was created and the caller was not stopped.
    QCoro::Task<bool> startListener(ParsedIntent intent, QString summary, std::stop_token token);
    // Opens, or closes when it is open, the conversation of a watcher of this computer or of a
    // private-conversation watcher, named by its identifier (ConversationControllerWatcherNeighbours.cpp).
    void openLocalConversation(const QUuid &siteVisitID);
    void togglePrivateConversationOf(const QUuid &privateID);
    // The server watcher just created is gone: the conversation no longer offers to undo it.
    void forgetUndoableListener(const QString &ruleId);
    // The watcher of this computer was sent: the conversation it was asked in is no longer kept for it.
    void forgetRequestedIn(const QUuid &siteVisitID) { m_requestedIn.remove(siteVisitID); }

    // ---- what the session does to the conversation ----
    // Reads the account's draft as the open conversation (again when forced); throws when protected
    // storage fails.
    QCoro::Task<void> restoreDraft(QString account, bool force);
    // Offers again, or focuses, the private-conversation watcher the draft's last request asked for.
    void restorePendingPrivateChat();
    // The account's interpreter models arrived: the tier saved for the account is chosen again.
    void takeModels(const QString &account, const std::optional<CurrentUser::IntentModels> &models);
    // The watchers were reloaded: the focused server watcher follows its new version, its history loads
    // again when it changed or when asked, and its conversation goes when the watcher is gone.
    void followReloadedWatchers(const QList<Monitor> &fetched, bool reloadFocused);
    // Protected storage failed: the draft is no longer saved and the running turn stops.
    void suspend();
    // The session ends (sign-out, the retry of protected storage): the running turn and the history
    // loading stop and whatever they would still answer is void.
    void endSession();
    // Protected storage is tried again: the session ends as above, and the draft is no longer saved
    // until it is read again.
    void suspendSession();
    // Sign-out finished: the account's draft, models, conversation, focus and requested key are forgotten.
    void clearForSignOut();

Q_SIGNALS:
    void transcriptChanged();
    void focusChanged();
    void conversationChanged(); // loading flag, status line, anchor, turn running, undo offer, webhook address
    void modelChoiceChanged(); // modelTier, configuredModels
    void privateChatRequestChanged();
    void credentialChanged();  // the requested key, its alternative, its saving flag and status
    void hasChatDraftChanged();

private:
    // What a turn keeps from its start to its end.
    struct Turn
    {
        quint64 generation = 0;
        QString exchangeId;
        QString message; // as typed
        std::optional<Monitor> focused;
        std::optional<QUuid> focusedSiteVisit;
        // The turn was cancelled, the session ended, or the conversation moved on.
        bool stale(const ConversationController *conversation, const std::stop_token &token) const;
    };
    void setTranscript(QList<ChatTurn> transcript);
    void appendLine(ChatTurn turn);
    bool beginTurn(const QString &text);
    QCoro::Task<void> runTurn(Turn turn, std::stop_token token);
    void changeVolume(const Turn &turn, const SiteVisitsService::Record &record, double current, double volume);
    QCoro::Task<void> refine(Turn turn, std::stop_token token);
    QCoro::Task<void> interpret(Turn turn, std::stop_token token);
    QList<ChatTurn> currentRequestLines() const;
    QCoro::Task<void> actOnReply(IntentReply reply, Turn turn, std::stop_token token);
    QCoro::Task<void> actOnSiteVisit(IntentReply::SiteVisit offer, Turn turn);
    QCoro::Task<void> createPhoneWatch(IntentReply::PhoneWatch offer, Turn turn);
    QCoro::Task<bool> createPhoneWatcher(PhoneWatchOffer offer, std::optional<QString> soundKey,
                                         std::optional<QString> soundCategory, QList<ConversationTurn> conversation);
    void startRefresh(bool includeAncillaryState);
    // Closes the conversation 0.75 s from now unless something changed meanwhile.
    void settleChat();
    QCoro::Task<void> settleAfterPause(quint64 generation, std::optional<QUuid> siteVisit, std::optional<QUuid> privateChat,
                                       std::stop_token token);
    QCoro::Task<void> undoListener(QString id);
    void loadConversation(const Monitor &monitor);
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
    QCoro::Task<void> saveCredentialTask(CredentialRequest request, QString value, quint64 chat, std::stop_token session,
                                         std::stop_token token);

    AppModel &m_app;
    // What the views show: the conversation, its focus and its offers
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
    bool m_hasChatDraft = false;
    // The generation that voids a turn's late answers, and the draft
    quint64 m_chatGeneration = 0;
    std::optional<QString> m_draftAccountId;
    bool m_draftStorageReady = false;
    QHash<QUuid, QList<ConversationTurn>> m_requestedIn;
    // The lines of the conversations of this computer's watchers, kept when one closes and shown again
    // when it reopens, for the signed-in account's run.
    QHash<QUuid, QList<ChatTurn>> m_siteVisitLines;
    // The session's tasks that hold no slot (saving a requested key, creating and removing a server
    // watcher): stopped when the session ends and when the controller goes.
    TaskScope m_sessionTasks;
    // The turn and the history loading end with the session; the close after a pause does not.
    TaskSlot m_chatTask;
    TaskSlot m_settleTask;
    TaskSlot m_conversationTask;
};
