#pragma once

#include <functional>

// Whether this program may read other applications. The test is a bus round trip, so the answer is the
// last one found by a check run off the main thread, renewed at most every 2 s; until the first check
// ends it is taken as granted.
namespace AccessibilityPermission {
std::function<bool()> cached();
}
