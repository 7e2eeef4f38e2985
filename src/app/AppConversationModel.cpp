#include "app/AppConversationModel.h"

#include "app/AccountController.h"
#include "app/AppModel.h"
#include "app/SessionController.h"

AppConversationModel::AppConversationModel(AppModel &model, QObject *parent)
    : ConversationModel(parent)
    , m_model(model)
{
    QObject::connect(&model, &AppModel::transcriptChanged, this, &ConversationModel::transcriptChanged);
    for (auto signal : {&AppModel::focusChanged, &AppModel::conversationChanged, &AppModel::privateChatRequestChanged,
                        &AppModel::credentialChanged, &AppModel::modelChoiceChanged})
        QObject::connect(&model, signal, this, &ConversationModel::changed);
    for (auto signal : {&SessionController::protectedStorageErrorChanged, &SessionController::connectionChanged})
        QObject::connect(&model.session(), signal, this, &ConversationModel::changed);
    QObject::connect(&model.account(), &AccountController::changed, this, &ConversationModel::changed);
}

QList<ConversationModel::Line> AppConversationModel::transcript() const
{
    QList<Line> lines;
    lines.reserve(m_model.transcript().size());
    for (const ChatTurn &turn : m_model.transcript())
        lines.append(Line{turn.id, turn.speaker == ChatTurn::Speaker::person, turn.text});
    return lines;
}

bool AppConversationModel::isInterpreting() const
{
    return m_model.isInterpreting();
}

bool AppConversationModel::isLoadingConversation() const
{
    return m_model.isLoadingConversation();
}

std::optional<QString> AppConversationModel::conversationStatus() const
{
    return m_model.conversationStatus();
}

std::optional<ConversationModel::FocusedWatcher> AppConversationModel::focused() const
{
    if (!m_model.focused())
        return std::nullopt;
    return FocusedWatcher{m_model.focused()->rule.id, m_model.focused()->rule.name};
}

std::optional<QUuid> AppConversationModel::focusedPrivateID() const
{
    return m_model.focusedPrivateID();
}

std::optional<QUuid> AppConversationModel::focusedSiteVisitID() const
{
    return m_model.focusedSiteVisitID();
}

std::optional<QString> AppConversationModel::privateChatWord() const
{
    if (!m_model.privateChatRequest())
        return std::nullopt;
    return m_model.privateChatRequest()->word;
}

std::optional<AccountAuthorizationOffer> AppConversationModel::pendingAuthorization() const
{
    return m_model.account().pendingAuthorization();
}

bool AppConversationModel::isAuthorizing() const
{
    return m_model.account().isAuthorizing();
}

std::optional<QString> AppConversationModel::authorizationStatus() const
{
    return m_model.account().authorizationStatus();
}

std::optional<CredentialRequest> AppConversationModel::pendingCredential() const
{
    return m_model.pendingCredential();
}

bool AppConversationModel::hasCredentialAlternative() const
{
    return m_model.credentialAlternative().has_value();
}

bool AppConversationModel::isSavingCredential() const
{
    return m_model.isSavingCredential();
}

std::optional<QString> AppConversationModel::credentialStatus() const
{
    return m_model.credentialStatus();
}

std::optional<QString> AppConversationModel::hookToShow() const
{
    return m_model.hookToShow();
}

std::optional<QString> AppConversationModel::undoableListenerId() const
{
    return m_model.undoableListenerId();
}

bool AppConversationModel::draftStorageReady() const
{
    return m_model.draftStorageReady();
}

std::optional<QString> AppConversationModel::protectedStorageError() const
{
    return m_model.session().protectedStorageError();
}

ModelTier AppConversationModel::modelTier() const
{
    return m_model.modelTier();
}

QList<QPair<ModelTier, QString>> AppConversationModel::availableModels() const
{
    return m_model.availableModelNames();
}

std::optional<QString> AppConversationModel::interpretationModel() const
{
    return m_model.interpretationModel();
}

void AppConversationModel::setHasChatDraft(bool value)
{
    m_model.setHasChatDraft(value);
}

void AppConversationModel::ask(const QString &text)
{
    m_model.ask(text);
}

void AppConversationModel::selectModel(ModelTier tier)
{
    m_model.selectModel(tier);
}

void AppConversationModel::copyTranscript()
{
    m_model.copyTranscript();
}

void AppConversationModel::closeCurrentConversation()
{
    m_model.closeCurrentConversation();
}

void AppConversationModel::authorizePrivateChat()
{
    m_model.authorizePrivateChat();
}

void AppConversationModel::authorizeAccount(const std::optional<QString> &connectionId, bool connectionOnly)
{
    m_model.account().authorizeAccount(connectionId, connectionOnly);
}

void AppConversationModel::cancelAccountAuthorization()
{
    m_model.account().cancelAccountAuthorization();
}

void AppConversationModel::copyHook()
{
    m_model.copyHook();
}

void AppConversationModel::undoLastListener()
{
    m_model.undoLastListener();
}

void AppConversationModel::saveRequestedCredential(const QString &text)
{
    m_model.saveRequestedCredential(text);
}

void AppConversationModel::useCredentialAlternative()
{
    m_model.useCredentialAlternative();
}

void AppConversationModel::cancelCredentialRequest()
{
    m_model.clearCredentialRequest();
}
