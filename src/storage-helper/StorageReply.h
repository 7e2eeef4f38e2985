#pragma once

#include "api/Json.h"

#include <QString>
#include <cstdint>
#include <optional>

// Status codes of the protected item, shared by the helper's replies and the application's own
// failures (the keychain vocabulary both sides speak).
namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t notAvailable = -25291;          // no session bus, no Secret Service, no helper
inline constexpr std::int32_t authFailed = -25293;            // a check failed, or the user dismissed a prompt
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t interactionNotAllowed = -25308; // the collection is locked and may not ask
inline constexpr std::int32_t interactionRequired = -25315;   // there is no default collection and may not ask
} // namespace KeychainStatus

// The storage helper's answer.
struct StorageReply
{
    int version = 1;
    std::int32_t status = 0;
    std::optional<QString> value; // the item's content, for a successful "read"

    bool operator==(const StorageReply &) const = default;
};

void fromJson(const Json &json, StorageReply &reply);
Json toJson(const StorageReply &reply);
