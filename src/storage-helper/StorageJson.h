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

// Parses a whole text; absent when it is not one JSON value or nests too deep (JsonDepth.h).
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

// The records are mostly one long text (the protected item) in a fixed frame of short fields, and the
// general parser and writer spend a call per character on it. These write and read a JSON string of
// ASCII text in one pass, exactly as Json writes it and reads it; text with any other byte is left to
// Json.

// Appends `text` as a JSON string, quotes included, as Json::dump writes it. False, with nothing
// appended, when the text holds a byte above 0x7F.
bool appendAsciiString(std::string &out, std::string_view text);

// Reads the JSON string that starts at the quote `text[at]` into `out` and returns the position after
// its closing quote. Absent when it is not a complete string of ASCII text with the escapes Json::dump
// writes (anything else may still be valid JSON, for the general parser to read).
std::optional<std::size_t> readAsciiString(std::string_view text, std::size_t at, std::string &out);

} // namespace StorageJson
