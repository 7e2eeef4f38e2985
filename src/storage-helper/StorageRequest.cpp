#include "storage-helper/StorageRequest.h"

#include "storage-helper/StorageJson.h"

using StorageJson::Json;

std::string encodeRequest(const StorageRequest &request)
{
    Json j = Json::object();
    j["version"] = request.version;
    j["operation"] = request.operation;
    if (request.value)
        j["value"] = *request.value;
    j["allowInteraction"] = request.allowInteraction;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<StorageRequest> decodeRequest(std::string_view text)
{
    const std::optional<Json> j = StorageJson::parse(text);
    if (!j || !j->is_object())
        return std::nullopt;
    const Json *version = StorageJson::required(*j, "version");
    const Json *operation = StorageJson::required(*j, "operation");
    const Json *allowInteraction = StorageJson::required(*j, "allowInteraction");
    if (!version || !operation || !operation->is_string() || !allowInteraction || !allowInteraction->is_boolean())
        return std::nullopt;
    StorageRequest request;
    const std::optional<int> versionNumber = StorageJson::integer<int>(*version);
    if (!versionNumber)
        return std::nullopt;
    request.version = *versionNumber;
    request.operation = operation->get<std::string>();
    bool ok = true;
    request.value = StorageJson::optionalText(*j, "value", ok);
    if (!ok)
        return std::nullopt;
    request.allowInteraction = allowInteraction->get<bool>();
    return request;
}
