#pragma once

#include "api/Json.h"

#include <QString>
#include <optional>

// One request to the storage helper: read the protected item, or write it.
struct StorageRequest
{
    int version = 1;
    QString operation;               // "read" or "write"
    std::optional<QString> value;    // the new content, for "write"
    bool allowInteraction = false;   // the Secret Service may ask the user during this run

    bool operator==(const StorageRequest &) const = default;
};

void fromJson(const Json &json, StorageRequest &request);
Json toJson(const StorageRequest &request);
