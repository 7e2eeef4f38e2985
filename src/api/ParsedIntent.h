#pragma once

#include "api/JsonValue.h"
#include "platform/Json.h"

// The interpreter's reading of a request, kept exactly as the server sent it (members in their order,
// integers apart from other numbers) and sent back unchanged when the watcher is created. It may be any
// JSON value.
struct ParsedIntent
{
    Json raw;

    bool operator==(const ParsedIntent &other) const;
};

void fromJson(const Json &json, ParsedIntent &intent);
Json toJson(const ParsedIntent &intent);
