#include "api/ConversationTurn.h"

#include "platform/JsonFields.h"
#include "platform/Text.h"

std::optional<QList<ConversationTurn>> ConversationTurn::saved(const QList<ConversationTurn> &turns)
{
    constexpr qsizetype maxCharacters = 2000;
    constexpr qsizetype maxTurns = 50;
    QList<ConversationTurn> kept;
    for (const ConversationTurn &turn : turns) {
        if (Text::trimmed(turn.text).isEmpty())
            continue;
        ConversationTurn copy = turn;
        copy.text = Text::prefix(turn.text, maxCharacters);
        kept.append(copy);
    }
    if (kept.size() > maxTurns)
        kept = kept.mid(kept.size() - maxTurns);
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}

constexpr auto conversationTurnFields = json::fields(
    json::field("speaker", &ConversationTurn::speaker),
    json::field("text", &ConversationTurn::text),
    json::field("exchangeId", &ConversationTurn::exchangeId));

void fromJson(const Json &j, ConversationTurn &turn)
{
    json::readFields(j, turn, conversationTurnFields);
}

Json toJson(const ConversationTurn &turn)
{
    return json::writeFields(turn, conversationTurnFields);
}
