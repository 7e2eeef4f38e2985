#pragma once

// The strict JSON reading that the request and the reply share, on plain nlohmann-json (the helper
// links no Qt). Every accessor answers absent where the value does not have the required shape.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace StorageJson {

using Json = nlohmann::ordered_json;

// Parses a whole text; absent when it is not one JSON value.
std::optional<Json> parse(std::string_view text);

// An integer token, or a number with no fraction, that fits in T.
template<typename T>
std::optional<T> integer(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(u);
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if (i < std::int64_t(std::numeric_limits<T>::min()) || i > std::int64_t(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(i);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d >= double(std::numeric_limits<T>::min()) && d <= double(std::numeric_limits<T>::max()) && d == double(T(d)))
            return T(d);
    }
    return std::nullopt;
}

// The value under a key that must be present (null is not a value).
const Json *required(const Json &object, std::string_view key);

// The text under a key that may be missing or null; `ok` turns false when it holds anything else.
std::optional<std::string> optionalText(const Json &object, std::string_view key, bool &ok);

} // namespace StorageJson
