#include "api/ConversationTurn.h"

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

void fromJson(const Json &j, ConversationTurn &turn)
{
    turn.speaker = json::required<ConversationTurn::Speaker>(j, "speaker");
    turn.text = json::required<QString>(j, "text");
    turn.exchangeId = json::optional<QString>(j, "exchangeId");
}

Json toJson(const ConversationTurn &turn)
{
    Json j = Json::object();
    json::put(j, "speaker", turn.speaker);
    json::put(j, "text", turn.text);
    json::put(j, "exchangeId", turn.exchangeId);
    return j;
}
