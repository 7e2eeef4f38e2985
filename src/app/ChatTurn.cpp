#include "app/ChatTurn.h"

#include "platform/JsonFields.h"

namespace {

constexpr auto chatTurnFields = json::fields(
    json::field<json::UpperUuidText>("id", &ChatTurn::id),
    json::field("speaker", &ChatTurn::speaker),
    json::field("text", &ChatTurn::text),
    json::field("exchangeId", &ChatTurn::exchangeId));

} // namespace

void fromJson(const Json &j, ChatTurn &turn)
{
    json::readFields(j, turn, chatTurnFields);
}

Json toJson(const ChatTurn &turn)
{
    return json::writeFields(turn, chatTurnFields);
}
