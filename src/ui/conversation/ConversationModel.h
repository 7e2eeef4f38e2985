#pragma once

#include "api/AccountAuthorizationOffer.h"
#include "api/CredentialRequest.h"
#include "api/ModelTier.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <optional>

// What the conversation views (dock, transcript, composer, credential entry) read from the app model
// and the operations they call on it. The lines announce their changes with transcriptChanged();
// everything else with changed().
class ConversationModel : public QObject
{
    Q_OBJECT
public:
    // One line of the open conversation.
    struct Line
    {
        QUuid id;
        bool fromPerson = false;
        QString text;
        bool operator==(const Line &) const = default;
    };
    // The server watcher whose conversation is open.
    struct FocusedWatcher
    {
        QString ruleId;
        QString name;
        bool operator==(const FocusedWatcher &) const = default;
    };

    using QObject::QObject;

    // ---- the conversation ----
    virtual QList<Line> transcript() const = 0;
    virtual bool isInterpreting() const = 0;
    virtual bool isLoadingConversation() const = 0;
    virtual std::optional<QString> conversationStatus() const = 0;
    virtual std::optional<FocusedWatcher> focused() const = 0;
    virtual std::optional<QUuid> focusedPrivateID() const = 0;
    virtual std::optional<QUuid> focusedSiteVisitID() const = 0;
    // The exact word of the private-conversation watcher waiting for authorization.
    virtual std::optional<QString> privateChatWord() const = 0;
    virtual std::optional<AccountAuthorizationOffer> pendingAuthorization() const = 0;
    virtual bool isAuthorizing() const = 0;
    virtual std::optional<QString> authorizationStatus() const = 0;
    virtual std::optional<CredentialRequest> pendingCredential() const = 0;
    virtual bool hasCredentialAlternative() const = 0;
    virtual bool isSavingCredential() const = 0;
    virtual std::optional<QString> credentialStatus() const = 0;
    virtual std::optional<QString> hookToShow() const = 0;
    virtual std::optional<QString> undoableListenerId() const = 0;

    // ---- what the composer needs ----
    virtual bool draftStorageReady() const = 0;
    virtual std::optional<QString> protectedStorageError() const = 0;
    virtual ModelTier modelTier() const = 0;
    virtual QList<QPair<ModelTier, QString>> availableModels() const = 0;
    virtual std::optional<QString> interpretationModel() const = 0;
    virtual void setHasChatDraft(bool value) = 0;

    // ---- operations (each returns at once) ----
    virtual void ask(const QString &text) = 0;
    virtual void selectModel(ModelTier tier) = 0;
    virtual void copyTranscript() = 0;
    virtual void closeCurrentConversation() = 0;
    virtual void authorizePrivateChat() = 0;
    virtual void authorizeAccount(const std::optional<QString> &connectionId, bool connectionOnly) = 0;
    virtual void cancelAccountAuthorization() = 0;
    virtual void copyHook() = 0;
    virtual void undoLastListener() = 0;
    virtual void saveRequestedCredential(const QString &text) = 0;
    virtual void useCredentialAlternative() = 0;
    // The credential form's Cancel: forgets the request, its alternative and its failure text.
    virtual void cancelCredentialRequest() = 0;

Q_SIGNALS:
    void transcriptChanged();
    void changed();
};
