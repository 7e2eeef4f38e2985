#pragma once

#include <cstdint>
#include <functional>

// A one-shot permission to repeat a failed silent keychain operation with the user asked.
class KeychainInteractionGate
{
public:
    using Operation = std::function<std::int32_t(bool allowInteraction)>;

    // Runs the operation silently; a failure other than "not found" is logged, and when it is one the
    // user could mend (interaction required or not allowed, authentication failed) and `mayPrompt` is
    // set, it is run once more with interaction allowed and the permission is used up.
    std::int32_t perform(const Operation &operation);

    bool mayPrompt = false;
};
