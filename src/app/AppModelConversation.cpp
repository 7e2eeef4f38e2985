// The conversation's own state on the model: its lines and the interpreter model tier.

#include "app/AppModel.h"

#include "platform/UserDefaults.h"

void AppModel::appendLine(ChatTurn turn)
{
    QList<ChatTurn> lines = m_transcript;
    lines.append(std::move(turn));
    setTranscript(std::move(lines));
}

void AppModel::appendAppLine(const QString &text, std::optional<QString> exchangeId)
{
    appendLine(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::app, text, std::move(exchangeId)});
}

QString AppModel::modelDisplayName(const QString &configured)
{
    if (configured == QLatin1String("deepseek-flash"))
        return QStringLiteral("DeepSeek Flash");
    if (configured == QLatin1String("deepseek-v4-pro"))
        return QStringLiteral("DeepSeek V4 Pro");
    return configured;
}

std::optional<QString> AppModel::interpretationModel() const
{
    if (!m_configuredModels)
        return std::nullopt;
    return modelDisplayName(m_modelTier == ModelTier::smart ? m_configuredModels->smart : m_configuredModels->fast);
}

QList<QPair<ModelTier, QString>> AppModel::availableModelNames() const
{
    QList<QPair<ModelTier, QString>> entries;
    if (!m_configuredModels)
        return entries;
    entries.append({ModelTier::fast, tr("%1 · default").arg(modelDisplayName(m_configuredModels->fast))});
    if (m_configuredModels->smart != m_configuredModels->fast)
        entries.append({ModelTier::smart, modelDisplayName(m_configuredModels->smart)});
    return entries;
}

void AppModel::selectModel(ModelTier tier)
{
    if (m_isInterpreting || !m_draftAccountId || !availableModels().contains(tier))
        return;
    assign(m_modelTier, tier, &AppModel::modelChoiceChanged);
    UserDefaults::standard().setValue(modelTierKeyPrefix + *m_draftAccountId, rawValue(tier));
}
