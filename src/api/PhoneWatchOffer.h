#pragma once

#include "platform/Json.h"

#include <QString>
#include <optional>

// A watcher the interpreter offers to run on the user's phone. `definition` is the whole offer object
// without its "kind", sent unchanged as the phone watcher's definition.
struct PhoneWatchOffer
{
    QString label;
    std::optional<QString> soundKey;
    QString color;
    Json definition;

    bool operator==(const PhoneWatchOffer &other) const;
};

// Reads an offer whose "kind" is "phone_notification"; any other kind fails with "Not a phone watcher".
void fromJson(const Json &json, PhoneWatchOffer &offer);
