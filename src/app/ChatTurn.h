#pragma once

#include "api/ConversationTurn.h"
#include "platform/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

// One line of the open conversation, as the conversation shows it and as the account's draft keeps it:
// a JSON array of {"id", "speaker", "text", "exchangeId"}, the speaker written "person" or "app".
struct ChatTurn
{
    using Speaker = ConversationTurn::Speaker;

    QUuid id;
    Speaker speaker = Speaker::person;
    QString text;
    std::optional<QString> exchangeId;

    bool operator==(const ChatTurn &) const = default;
};

// The identifier is written in upper case without braces and read in either case.
void fromJson(const Json &json, ChatTurn &turn);
Json toJson(const ChatTurn &turn);
