#pragma once

#include "ui/conversation/ConversationModel.h"

#include <QStringList>

#include <functional>

// The conversation as plain fields, and a list of the operations called ("ask:<text>", …).
class FakeConversationModel : public ConversationModel
{
public:
    QList<Line> lines;
    bool interpreting = false;
    bool loading = false;
    std::optional<QString> status;
    std::optional<FocusedWatcher> focus;
    std::optional<QUuid> privateID;
    std::optional<QUuid> siteVisitID;
    std::optional<QString> word;
    std::optional<AccountAuthorizationOffer> offer;
    bool authorizing = false;
    std::optional<QString> offerStatus;
    std::optional<CredentialRequest> credential;
    bool alternative = false;
    bool saving = false;
    std::optional<QString> savingStatus;
    std::optional<QString> hook;
    std::optional<QString> undoable;
    bool storageReady = true;
    std::optional<QString> storageError;
    ModelTier tier = ModelTier::fast;
    QList<QPair<ModelTier, QString>> models;
    std::optional<QString> modelName;
    bool chatDraft = false;
    QStringList calls;

    // Changes the state and announces it.
    template<typename F>
    void set(F change)
    {
        change(*this);
        Q_EMIT changed();
    }
    void setLines(QList<Line> value)
    {
        lines = std::move(value);
        Q_EMIT transcriptChanged();
    }
    static Line person(const QString &text) { return {QUuid::createUuid(), true, text}; }
    static Line app(const QString &text) { return {QUuid::createUuid(), false, text}; }

    QList<Line> transcript() const override { return lines; }
    bool isInterpreting() const override { return interpreting; }
    bool isLoadingConversation() const override { return loading; }
    std::optional<QString> conversationStatus() const override { return status; }
    std::optional<FocusedWatcher> focused() const override { return focus; }
    std::optional<QUuid> focusedPrivateID() const override { return privateID; }
    std::optional<QUuid> focusedSiteVisitID() const override { return siteVisitID; }
    std::optional<QString> privateChatWord() const override { return word; }
    std::optional<AccountAuthorizationOffer> pendingAuthorization() const override { return offer; }
    bool isAuthorizing() const override { return authorizing; }
    std::optional<QString> authorizationStatus() const override { return offerStatus; }
    std::optional<CredentialRequest> pendingCredential() const override { return credential; }
    bool hasCredentialAlternative() const override { return alternative; }
    bool isSavingCredential() const override { return saving; }
    std::optional<QString> credentialStatus() const override { return savingStatus; }
    std::optional<QString> hookToShow() const override { return hook; }
    std::optional<QString> undoableListenerId() const override { return undoable; }
    bool draftStorageReady() const override { return storageReady; }
    std::optional<QString> protectedStorageError() const override { return storageError; }
    ModelTier modelTier() const override { return tier; }
    QList<QPair<ModelTier, QString>> availableModels() const override { return models; }
    std::optional<QString> interpretationModel() const override { return modelName; }
    void setHasChatDraft(bool value) override { chatDraft = value; }

    std::function<void()> onAsk;
    void ask(const QString &text) override
    {
        if (onAsk)
            onAsk();
        calls << QStringLiteral("ask:") + text;
    }
    void selectModel(ModelTier t) override { calls << QStringLiteral("selectModel:") + QString::number(int(t)); }
    void copyTranscript() override { calls << QStringLiteral("copyTranscript"); }
    void closeCurrentConversation() override { calls << QStringLiteral("close"); }
    void authorizePrivateChat() override { calls << QStringLiteral("authorizePrivateChat"); }
    void authorizeAccount(const std::optional<QString> &id, bool connectionOnly) override
    {
        calls << QStringLiteral("authorizeAccount:%1:%2").arg(id.value_or(QStringLiteral("-"))).arg(connectionOnly);
    }
    void cancelAccountAuthorization() override { calls << QStringLiteral("cancelAuthorization"); }
    void copyHook() override { calls << QStringLiteral("copyHook"); }
    void undoLastListener() override
    {
        calls << QStringLiteral("undo");
        set([](FakeConversationModel &m) { m.undoable.reset(); });
    }
    void saveRequestedCredential(const QString &text) override { calls << QStringLiteral("save:") + text; }
    void useCredentialAlternative() override { calls << QStringLiteral("useAlternative"); }
    void cancelCredentialRequest() override { calls << QStringLiteral("cancelCredential"); }
};
