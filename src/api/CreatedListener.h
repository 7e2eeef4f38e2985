#pragma once

#include "api/Monitor.h"
#include "platform/Json.h"

#include <QString>
#include <optional>

// The watcher the server created from an interpreted request: its rule, and its webhook address when it
// has one (shown to the user once).
struct CreatedListener
{
    QString id;
    QString name;
    Monitor::Rule::Source source;
    Monitor::Rule::Trigger trigger;
    Monitor::Rule::Delivery delivery;
    bool active = false;
    QString updatedAt;
    std::optional<QString> hookUrl;

    bool operator==(const CreatedListener &) const = default;
};

void fromJson(const Json &json, CreatedListener &listener);
