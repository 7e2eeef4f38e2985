#pragma once

#include <optional>
#include <string>
#include <string_view>

// One request to the storage helper: read the protected item, or write it, or set it aside (every item
// of its attributes gets the account given instead, its content untouched), or read one of the program's
// older items (service "app.harkwell.macos") to carry it over. Texts are UTF-8.
struct StorageRequest
{
    int version = 1;
    std::string operation;              // "read", "write", "set-aside" or "read-legacy"
    std::optional<std::string> value;   // the new content, for "write"; the account the item is kept under
                                        // from now on, for "set-aside"; the older item's account, for
                                        // "read-legacy"
    bool allowInteraction = false;      // the Secret Service may ask the user during this run

    bool operator==(const StorageRequest &) const = default;
};

// The compact JSON text of a request, as the helper reads it.
std::string encodeRequest(const StorageRequest &request);

// The request a JSON text holds; absent when the text is not a request ("version", "operation" and
// "allowInteraction" are required, "value" may be missing or null).
std::optional<StorageRequest> decodeRequest(std::string_view text);
