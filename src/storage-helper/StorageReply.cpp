#include "storage-helper/StorageReply.h"

#include "storage-helper/StorageJson.h"

#include <cstdint>

using StorageJson::Json;

namespace {

constexpr std::string_view frameStart = R"({"version":1,"status":)";
constexpr std::string_view valueKey = R"(,"value":)";

// The text of a version 1 reply whose value, if any, is ASCII, in the very form Json writes it; absent
// for any other reply.
std::optional<std::string> encodeAscii(const StorageReply &reply)
{
    if (reply.version != 1)
        return std::nullopt;
    std::string out;
    out.reserve(frameStart.size() + valueKey.size() + 16 + (reply.value ? reply.value->size() : 0));
    out.append(frameStart);
    out.append(std::to_string(reply.status));
    if (reply.value) {
        out.append(valueKey);
        if (!StorageJson::appendAsciiString(out, *reply.value))
            return std::nullopt;
    }
    out.push_back('}');
    return out;
}

// The reply read from the text encodeAscii writes; absent for any other text, valid or not.
std::optional<StorageReply> decodeAscii(std::string_view text)
{
    if (!text.starts_with(frameStart))
        return std::nullopt;
    std::size_t at = frameStart.size();
    const bool negative = at < text.size() && text[at] == '-';
    at += negative ? 1 : 0;
    const std::size_t digits = at;
    std::int64_t magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 10)
        magnitude = magnitude * 10 + (text[at++] - '0');
    // The digits as Json writes an integer: no leading zero, no "-0", within 32 bits.
    const std::int64_t status = negative ? -magnitude : magnitude;
    if (at == digits || (text[digits] == '0' && (at - digits > 1 || negative)) || status < INT32_MIN
        || status > INT32_MAX)
        return std::nullopt;
    StorageReply reply;
    reply.status = std::int32_t(status);
    if (text.substr(at).starts_with(valueKey)) {
        reply.value.emplace().reserve(text.size() - at);
        const std::optional<std::size_t> end = StorageJson::readAsciiString(text, at + valueKey.size(), *reply.value);
        if (!end)
            return std::nullopt;
        at = *end;
    }
    if (text.substr(at) != "}")
        return std::nullopt;
    return reply;
}

} // namespace

std::optional<std::string> encodeReply(const StorageReply &reply)
{
    if (std::optional<std::string> text = encodeAscii(reply))
        return text;
    Json j = Json::object();
    j["version"] = reply.version;
    j["status"] = reply.status;
    if (reply.value)
        j["value"] = *reply.value;
    try {
        return j.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error &) {
        return std::nullopt; // not UTF-8
    }
}

std::optional<StorageReply> decodeReply(std::string_view text)
{
    if (std::optional<StorageReply> reply = decodeAscii(text))
        return reply;
    const std::optional<Json> j = StorageJson::parse(text);
    if (!j || !j->is_object())
        return std::nullopt;
    const Json *version = StorageJson::required(*j, "version");
    const Json *status = StorageJson::required(*j, "status");
    if (!version || !status)
        return std::nullopt;
    const std::optional<int> versionNumber = StorageJson::integer<int>(*version);
    const std::optional<std::int32_t> statusCode = StorageJson::integer<std::int32_t>(*status);
    if (!versionNumber || !statusCode)
        return std::nullopt;
    StorageReply reply;
    reply.version = *versionNumber;
    reply.status = *statusCode;
    bool ok = true;
    reply.value = StorageJson::optionalText(*j, "value", ok);
    if (!ok)
        return std::nullopt;
    return reply;
}
