#include "api/ParsedIntent.h"

bool ParsedIntent::operator==(const ParsedIntent &other) const
{
    return sameJsonValue(raw, other.raw);
}

void fromJson(const Json &json, ParsedIntent &intent)
{
    intent.raw = json;
}

Json toJson(const ParsedIntent &intent)
{
    return intent.raw;
}
