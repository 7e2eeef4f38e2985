#include "app/ChatTurn.h"

#include "platform/JsonFields.h"

namespace {

// An identifier written as upper-case text without braces.
struct UuidText
{
    static QUuid decode(const Json &v)
    {
        const QUuid id = QUuid::fromString(json::decode<QString>(v));
        if (id.isNull())
            throw DecodeError({}, "not a UUID");
        return id;
    }
    static Json encode(const QUuid &id) { return json::encode(id.toString(QUuid::WithoutBraces).toUpper()); }
};

constexpr auto chatTurnFields = json::fields(
    json::field<UuidText>("id", &ChatTurn::id),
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
