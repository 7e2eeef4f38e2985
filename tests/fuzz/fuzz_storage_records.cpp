// The storage helper's request and reply, read and written in one pass: whatever the one-pass reader
// accepts, the general JSON reader reads the same way, and the one-pass writer writes what the general
// writer writes.

#include "FuzzSupport.h"

#include "storage-helper/StorageJson.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // A string: read at the first byte, or written from all the bytes.
    std::string read;
    if (const std::optional<std::size_t> end = StorageJson::readAsciiString(text, 0, read)) {
        const nlohmann::json general = nlohmann::json::parse(text.substr(0, *end), nullptr, false);
        FUZZ_CHECK(general.is_string() && general.get<std::string>() == read);
    }
    std::string written;
    if (StorageJson::appendAsciiString(written, text)) {
        FUZZ_CHECK(written == nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
        std::string back;
        FUZZ_CHECK(StorageJson::readAsciiString(written, 0, back) == written.size() && back == text);
    }

    // Whole records: what is read writes back to a text that reads the same.
    if (const std::optional<StorageRequest> request = decodeRequest(text))
        FUZZ_CHECK(decodeRequest(encodeRequest(*request)) == request);
    if (const std::optional<StorageReply> reply = decodeReply(text)) {
        const std::optional<std::string> again = encodeReply(*reply);
        FUZZ_CHECK(again && decodeReply(*again) == reply);
    }
    return 0;
}
