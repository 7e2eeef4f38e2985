#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Status codes of the protected item, shared by the helper's replies and the application's own
// failures (the keychain vocabulary both sides speak).
namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t notAvailable = -25291;          // no session bus, no Secret Service, no helper
inline constexpr std::int32_t authFailed = -25293;            // a check failed, or the user dismissed a prompt
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t interactionNotAllowed = -25308; // the collection is locked and may not ask
inline constexpr std::int32_t interactionRequired = -25315;   // there is no default collection and may not ask
inline constexpr std::int32_t decode = -26275;                // the item is there, but its content is not text
} // namespace KeychainStatus

// The storage helper's answer. Texts are UTF-8.
struct StorageReply
{
    int version = 1;
    std::int32_t status = 0;
    std::optional<std::string> value; // the item's content, for a successful "read"

    bool operator==(const StorageReply &) const = default;
};

// The compact JSON text of a reply; absent when the value is not valid UTF-8.
std::optional<std::string> encodeReply(const StorageReply &reply);

// The reply a JSON text holds; absent when the text is not a reply ("version" and "status" are
// required, "value" may be missing or null).
std::optional<StorageReply> decodeReply(std::string_view text);
