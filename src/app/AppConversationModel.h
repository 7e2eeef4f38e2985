#pragma once

#include "ui/conversation/ConversationModel.h"

class AppModel;

// The app model as the conversation views see it: its conversation state read through, its changes
// announced, its operations called.
class AppConversationModel : public ConversationModel
{
    Q_OBJECT
public:
    explicit AppConversationModel(AppModel &model, QObject *parent = nullptr);

    QList<Line> transcript() const override;
    bool isInterpreting() const override;
    bool isLoadingConversation() const override;
    std::optional<QString> conversationStatus() const override;
    std::optional<FocusedWatcher> focused() const override;
    std::optional<QUuid> focusedPrivateID() const override;
    std::optional<QUuid> focusedSiteVisitID() const override;
    std::optional<QString> privateChatWord() const override;
    std::optional<AccountAuthorizationOffer> pendingAuthorization() const override;
    bool isAuthorizing() const override;
    std::optional<QString> authorizationStatus() const override;
    std::optional<CredentialRequest> pendingCredential() const override;
    bool hasCredentialAlternative() const override;
    bool isSavingCredential() const override;
    std::optional<QString> credentialStatus() const override;
    std::optional<QString> hookToShow() const override;
    std::optional<QString> undoableListenerId() const override;
    bool draftStorageReady() const override;
    std::optional<QString> protectedStorageError() const override;
    ModelTier modelTier() const override;
    QList<QPair<ModelTier, QString>> availableModels() const override;
    std::optional<QString> interpretationModel() const override;
    void setHasChatDraft(bool value) override;

    void ask(const QString &text) override;
    void selectModel(ModelTier tier) override;
    void copyTranscript() override;
    void closeCurrentConversation() override;
    void authorizePrivateChat() override;
    void authorizeAccount(const std::optional<QString> &connectionId, bool connectionOnly) override;
    void cancelAccountAuthorization() override;
    void copyHook() override;
    void undoLastListener() override;
    void saveRequestedCredential(const QString &text) override;
    void useCredentialAlternative() override;
    void cancelCredentialRequest() override;

private:
    AppModel &m_model;
};
