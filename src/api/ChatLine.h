#pragma once

#include "platform/Json.h"

#include <QList>
#include <QString>
#include <utility>

// One line of the chat history sent with an interpretation.
struct ChatLine
{
    QString speaker; // "person" or "app"
    QString text;

    bool operator==(const ChatLine &) const = default;

    // The history from earlier turns (person?, text), oldest first: each text trimmed and cut to 2000
    // characters, blank ones dropped; beyond `limit` lines the first is kept with the last limit − 1.
    static QList<ChatLine> chat(const QList<std::pair<bool, QString>> &turns, int limit);
};

Json toJson(const ChatLine &line);
