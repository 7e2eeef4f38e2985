#pragma once

#include "platform/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a private-conversation watcher watches: one conversation page of an assistant service, the exact
// word or phrase to count there, and how its alert looks and sounds.
struct PrivateChatRequest
{
    QString url; // the conversation's address as written
    QString word;
    QString color;
    std::optional<QString> soundKey;
    std::optional<QStringList> audioAssetIds;
    std::optional<qint64> durationMs;

    bool operator==(const PrivateChatRequest &) const = default;

    // Whether this computer can watch the request: an https address on one of the assistant's conversation
    // hosts with the path "/c/<id>" and nothing else, a word of 1 to 100 characters, a "#RRGGBB" colour.
    // Without configured hosts no request is supported.
    bool isSupported() const;

    // The assistant's conversation hosts: the environment variable HKW_PRIVATE_CHAT_HOSTS, else the setting
    // "hkw.privateChatHosts"; host names separated by commas or white space. There is no built-in value.
    static QStringList assistantHosts();

    // The request a user's message asks for, read with the earlier lines of the conversation (oldest
    // first): the last https address of the context and the message, the first quoted word of the message
    // when it speaks of a word or phrase, blue when it says so and red otherwise. None unless supported.
    static std::optional<PrivateChatRequest> parse(const QString &text, const QStringList &context);
};

void fromJson(const Json &json, PrivateChatRequest &request);
Json toJson(const PrivateChatRequest &request);
