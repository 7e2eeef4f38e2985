#include "storage-helper/StorageRequest.h"

#include "storage-helper/StorageJson.h"

using StorageJson::Json;

namespace {

constexpr std::string_view frameStart = R"({"version":1,"operation":)";
constexpr std::string_view valueKey = R"(,"value":)";
constexpr std::string_view interactionKey = R"(,"allowInteraction":)";

// The text of a version 1 request whose texts are ASCII, in the very form Json writes it; absent for any
// other request.
std::optional<std::string> encodeAscii(const StorageRequest &request)
{
    if (request.version != 1)
        return std::nullopt;
    std::string out;
    out.reserve(frameStart.size() + request.operation.size() + valueKey.size() + interactionKey.size() + 16
                + (request.value ? request.value->size() : 0));
    out.append(frameStart);
    if (!StorageJson::appendAsciiString(out, request.operation))
        return std::nullopt;
    if (request.value) {
        out.append(valueKey);
        if (!StorageJson::appendAsciiString(out, *request.value))
            return std::nullopt;
    }
    out.append(interactionKey);
    out.append(request.allowInteraction ? "true}" : "false}");
    return out;
}

// The request read from the text encodeAscii writes; absent for any other text, valid or not.
std::optional<StorageRequest> decodeAscii(std::string_view text)
{
    if (!text.starts_with(frameStart))
        return std::nullopt;
    StorageRequest request;
    std::optional<std::size_t> at = StorageJson::readAsciiString(text, frameStart.size(), request.operation);
    if (at && text.substr(*at).starts_with(valueKey)) {
        // One allocation for the long text, which the frame around it cannot make shorter.
        request.value.emplace().reserve(text.size() - *at);
        at = StorageJson::readAsciiString(text, *at + valueKey.size(), *request.value);
    }
    if (!at || !text.substr(*at).starts_with(interactionKey))
        return std::nullopt;
    const std::string_view flag = text.substr(*at + interactionKey.size());
    if (flag != "true}" && flag != "false}")
        return std::nullopt;
    request.allowInteraction = flag == "true}";
    return request;
}

} // namespace

std::string encodeRequest(const StorageRequest &request)
{
    if (std::optional<std::string> text = encodeAscii(request))
        return std::move(*text);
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
    if (std::optional<StorageRequest> request = decodeAscii(text))
        return request;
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
