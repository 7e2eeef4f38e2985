#pragma once

#include "platform/Json.h"

// Opaque server data (device-watcher definitions, interpreted intents) is kept as the Json it came in
// and sent back unchanged: key order, integers and floats as they were.
using JSONValue = Json;

// Whether two JSON values are the same value: objects compare member by member whatever their order,
// arrays element by element in order, numbers by value (1 equals 1.0; NaN equals nothing).
bool sameJsonValue(const Json &a, const Json &b);
