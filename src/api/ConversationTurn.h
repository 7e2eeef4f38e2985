#pragma once

#include "platform/Json.h"

#include <QList>
#include <QString>
#include <optional>

// One saved line of a watcher's conversation.
struct ConversationTurn
{
    enum class Speaker { person, app };

    Speaker speaker = Speaker::person;
    QString text;
    std::optional<QString> exchangeId;

    bool operator==(const ConversationTurn &) const = default;

    // The conversation to store with a watcher: the non-blank turns, each cut to 2000 characters, the last
    // 50 of them; absent when nothing is left.
    static std::optional<QList<ConversationTurn>> saved(const QList<ConversationTurn> &turns);
};

template<>
struct EnumTable<ConversationTurn::Speaker>
{
    static constexpr std::array<std::pair<ConversationTurn::Speaker, std::string_view>, 2> entries{{
        {ConversationTurn::Speaker::person, "person"},
        {ConversationTurn::Speaker::app, "app"},
    }};
};

void fromJson(const Json &json, ConversationTurn &turn);
Json toJson(const ConversationTurn &turn);
