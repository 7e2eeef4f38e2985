#include "storage-helper/StorageReply.h"

#include "storage-helper/StorageJson.h"

using StorageJson::Json;

std::optional<std::string> encodeReply(const StorageReply &reply)
{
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
