// The conversation's own state on the model: its lines, the interpreter model tier, and what the
// session's changes do to it.

#include "app/ConversationController.h"

#include "app/AccountController.h"
#include "app/AppModel.h"
#include "platform/Notify.h"
#include "platform/UserDefaults.h"

namespace {

bool sameModels(const std::optional<CurrentUser::IntentModels> &a, const std::optional<CurrentUser::IntentModels> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->fast == b->fast && a->smart == b->smart && a->reasoningEffort == b->reasoningEffort && a->navigation == b->navigation
        && a->navigationThinking == b->navigationThinking;
}

} // namespace

ConversationController::ConversationController(AppModel &app)
    : m_app(app)
    , m_sessionTasks(app.sessionScope())
    , m_chatTask(app.sessionScope())
    , m_conversationTask(app.sessionScope())
{
}

ConversationController::~ConversationController() = default;

void ConversationController::setHasChatDraft(bool value)
{
    assignAndNotify(this, m_hasChatDraft, value, &ConversationController::hasChatDraftChanged);
}

QList<ModelTier> ConversationController::availableModels() const
{
    if (!m_configuredModels)
        return {};
    if (m_configuredModels->fast == m_configuredModels->smart)
        return {ModelTier::fast};
    return {ModelTier::fast, ModelTier::smart};
}

void ConversationController::appendLine(ChatTurn turn)
{
    QList<ChatTurn> lines = m_transcript;
    lines.append(std::move(turn));
    setTranscript(std::move(lines));
}

void ConversationController::appendAppLine(const QString &text, std::optional<QString> exchangeId)
{
    appendLine(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::app, text, std::move(exchangeId)});
}

QString ConversationController::modelDisplayName(const QString &configured)
{
    if (configured == QLatin1String("deepseek-flash"))
        return QStringLiteral("DeepSeek Flash");
    if (configured == QLatin1String("deepseek-v4-pro"))
        return QStringLiteral("DeepSeek V4 Pro");
    return configured;
}

std::optional<QString> ConversationController::interpretationModel() const
{
    if (!m_configuredModels)
        return std::nullopt;
    return modelDisplayName(m_modelTier == ModelTier::smart ? m_configuredModels->smart : m_configuredModels->fast);
}

QList<QPair<ModelTier, QString>> ConversationController::availableModelNames() const
{
    QList<QPair<ModelTier, QString>> entries;
    if (!m_configuredModels)
        return entries;
    entries.append({ModelTier::fast, tr("%1 · default").arg(modelDisplayName(m_configuredModels->fast))});
    if (m_configuredModels->smart != m_configuredModels->fast)
        entries.append({ModelTier::smart, modelDisplayName(m_configuredModels->smart)});
    return entries;
}

void ConversationController::selectModel(ModelTier tier)
{
    if (m_isInterpreting || !m_draftAccountId || !availableModels().contains(tier))
        return;
    assignAndNotify(this, m_modelTier, tier, &ConversationController::modelChoiceChanged);
    UserDefaults::standard().setValue(modelTierKeyPrefix + *m_draftAccountId, rawValue(tier));
}

void ConversationController::takeModels(const QString &account, const std::optional<CurrentUser::IntentModels> &models)
{
    if (!sameModels(m_configuredModels, models)) {
        m_configuredModels = models;
        Q_EMIT modelChoiceChanged();
    }

    const QVariant storedTier = UserDefaults::standard().value(modelTierKeyPrefix + account);
    ModelTier tier = storedTier.typeId() == QMetaType::QString && storedTier.toString() == QLatin1String("smart") ? ModelTier::smart
                                                                                                                   : ModelTier::fast;
    if (!availableModels().contains(tier))
        tier = ModelTier::fast;
    assignAndNotify(this, m_modelTier, tier, &ConversationController::modelChoiceChanged);
}

void ConversationController::cancel()
{
    if (!m_isInterpreting && !m_isLoadingConversation) {
        closeCurrentConversation();
        return;
    }
    ++m_chatGeneration;
    m_chatTask.cancel();
    m_conversationTask.cancel();
    m_isInterpreting = false;
    m_isLoadingConversation = false;
    m_conversationStatus.reset();
    Q_EMIT conversationChanged();
    QList<ChatTurn> transcript = m_transcript;
    transcript.append(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::app,
                               tr("Stopped. Existing watchers keep running."),
                               std::nullopt});
    setTranscript(std::move(transcript));
    closeCurrentConversation();
}

void ConversationController::suspend()
{
    m_draftStorageReady = false;
    m_chatTask.cancel();
    m_isInterpreting = false;
}

void ConversationController::endSession()
{
    ++m_chatGeneration;
    m_chatTask.cancel();
    m_conversationTask.cancel();
}

void ConversationController::suspendSession()
{
    endSession();
    suspend();
}

void ConversationController::clearForSignOut()
{
    m_draftAccountId.reset();
    m_draftStorageReady = false;
    assignAndNotify(this, m_privateChatRequest, std::optional<PrivateChatRequest>(), &ConversationController::privateChatRequestChanged);

    const bool modelChoiceChanges = m_configuredModels || m_modelTier != ModelTier::fast;
    m_configuredModels.reset();
    m_modelTier = ModelTier::fast;
    if (modelChoiceChanges)
        Q_EMIT modelChoiceChanged();

    const bool conversationChanges = m_contextAnchor != 0 || m_conversationStatus || m_isLoadingConversation || m_undoableListenerId;
    m_contextAnchor = 0;
    setTranscript({});
    m_conversationStatus.reset();
    m_isLoadingConversation = false;
    m_undoableListenerId.reset();
    if (conversationChanges)
        Q_EMIT conversationChanged();

    m_siteVisitLines.clear();
    const bool focusChanges = m_focused || m_focusedPrivateID || m_focusedSiteVisitID;
    m_focused.reset();
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID.reset();
    if (focusChanges)
        Q_EMIT focusChanged();

    // The account's credential request: the next account must never see it.
    const bool credentialChanges = m_pendingCredential || m_credentialAlternative || m_credentialStatus || m_hookToShow;
    m_pendingCredential.reset();
    m_credentialAlternative.reset();
    m_credentialStatus.reset();
    m_hookToShow.reset();
    if (credentialChanges)
        Q_EMIT credentialChanged();
    m_isInterpreting = false;
}
