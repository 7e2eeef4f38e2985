#include "app/ChatTurn.h"

void fromJson(const Json &j, ChatTurn &turn)
{
    const QString id = json::required<QString>(j, "id");
    turn.id = QUuid::fromString(id);
    if (turn.id.isNull())
        throw DecodeError("id", "not a UUID");
    turn.speaker = json::required<ChatTurn::Speaker>(j, "speaker");
    turn.text = json::required<QString>(j, "text");
    turn.exchangeId = json::optional<QString>(j, "exchangeId");
}

Json toJson(const ChatTurn &turn)
{
    Json j = Json::object();
    json::put(j, "id", turn.id.toString(QUuid::WithoutBraces).toUpper());
    json::put(j, "speaker", turn.speaker);
    json::put(j, "text", turn.text);
    json::put(j, "exchangeId", turn.exchangeId);
    return j;
}
