#include "app/AppConversationModel.h"

#include "app/AccountController.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/SessionController.h"

AppConversationModel::AppConversationModel(AppModel &model, QObject *parent)
    : ConversationModel(parent)
    , m_model(model)
{
    ConversationController &conversation = model.conversation();
    QObject::connect(&conversation, &ConversationController::transcriptChanged, this, &ConversationModel::transcriptChanged);
    for (auto signal : {&ConversationController::focusChanged, &ConversationController::conversationChanged,
                        &ConversationController::privateChatRequestChanged, &ConversationController::credentialChanged,
                        &ConversationController::modelChoiceChanged})
        QObject::connect(&conversation, signal, this, &ConversationModel::changed);
    for (auto signal : {&SessionController::protectedStorageErrorChanged, &SessionController::connectionChanged})
        QObject::connect(&model.session(), signal, this, &ConversationModel::changed);
    QObject::connect(&model.account(), &AccountController::changed, this, &ConversationModel::changed);
}

QList<ConversationModel::Line> AppConversationModel::transcript() const
{
    QList<Line> lines;
    lines.reserve(m_model.conversation().transcript().size());
    for (const ChatTurn &turn : m_model.conversation().transcript())
        lines.append(Line{turn.id, turn.speaker == ChatTurn::Speaker::person, turn.text});
    return lines;
}

bool AppConversationModel::isInterpreting() const
{
    return m_model.conversation().isInterpreting();
}

bool AppConversationModel::isLoadingConversation() const
{
    return m_model.conversation().isLoadingConversation();
}

std::optional<QString> AppConversationModel::conversationStatus() const
{
    return m_model.conversation().conversationStatus();
}

std::optional<ConversationModel::FocusedWatcher> AppConversationModel::focused() const
{
    if (!m_model.conversation().focused())
        return std::nullopt;
    return FocusedWatcher{m_model.conversation().focused()->rule.id, m_model.conversation().focused()->rule.name};
}

std::optional<QUuid> AppConversationModel::focusedPrivateID() const
{
    return m_model.conversation().focusedPrivateID();
}

std::optional<QUuid> AppConversationModel::focusedSiteVisitID() const
{
    return m_model.conversation().focusedSiteVisitID();
}

std::optional<QString> AppConversationModel::privateChatWord() const
{
    if (!m_model.conversation().privateChatRequest())
        return std::nullopt;
    return m_model.conversation().privateChatRequest()->word;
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
    return m_model.conversation().pendingCredential();
}

bool AppConversationModel::hasCredentialAlternative() const
{
    return m_model.conversation().credentialAlternative().has_value();
}

bool AppConversationModel::isSavingCredential() const
{
    return m_model.conversation().isSavingCredential();
}

std::optional<QString> AppConversationModel::credentialStatus() const
{
    return m_model.conversation().credentialStatus();
}

std::optional<QString> AppConversationModel::hookToShow() const
{
    return m_model.conversation().hookToShow();
}

std::optional<QString> AppConversationModel::undoableListenerId() const
{
    return m_model.conversation().undoableListenerId();
}

bool AppConversationModel::draftStorageReady() const
{
    return m_model.conversation().draftStorageReady();
}

std::optional<QString> AppConversationModel::protectedStorageError() const
{
    return m_model.session().protectedStorageError();
}

ModelTier AppConversationModel::modelTier() const
{
    return m_model.conversation().modelTier();
}

QList<QPair<ModelTier, QString>> AppConversationModel::availableModels() const
{
    return m_model.conversation().availableModelNames();
}

std::optional<QString> AppConversationModel::interpretationModel() const
{
    return m_model.conversation().interpretationModel();
}

void AppConversationModel::setHasChatDraft(bool value)
{
    m_model.conversation().setHasChatDraft(value);
}

void AppConversationModel::ask(const QString &text)
{
    m_model.conversation().ask(text);
}

void AppConversationModel::selectModel(ModelTier tier)
{
    m_model.conversation().selectModel(tier);
}

void AppConversationModel::copyTranscript()
{
    m_model.conversation().copyTranscript();
}

void AppConversationModel::closeCurrentConversation()
{
    m_model.conversation().closeCurrentConversation();
}

void AppConversationModel::authorizePrivateChat()
{
    m_model.conversation().authorizePrivateChat();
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
    m_model.conversation().copyHook();
}

void AppConversationModel::undoLastListener()
{
    m_model.conversation().undoLastListener();
}

void AppConversationModel::saveRequestedCredential(const QString &text)
{
    m_model.conversation().saveRequestedCredential(text);
}

void AppConversationModel::useCredentialAlternative()
{
    m_model.conversation().useCredentialAlternative();
}

void AppConversationModel::cancelCredentialRequest()
{
    m_model.conversation().clearCredentialRequest();
}
