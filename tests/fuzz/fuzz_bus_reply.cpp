// What the session bus hands the storage helper: a message read whole, then its body read value by
// value as its signature says, in the byte order it names.

#include "FuzzSupport.h"

#include "storage-helper/BusWire.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<std::size_t> length = BusWire::messageSize(bytes);
    const std::optional<BusWire::Message> message = BusWire::parse(bytes);
    // Only a message exactly as long as its header says is read.
    FUZZ_CHECK(!message || (length && *length == size));
    if (message) {
        FUZZ_CHECK(BusWire::validSignature(message->signature));
        FUZZ_CHECK(message->body.size() <= size);
        BusWire::Reader reader(message->body, message->bigEndian);
        std::string_view signature = message->signature;
        while (!signature.empty() && reader.skip(signature)) {
        }
    }

    // The reads the helper makes of an answer, on any bytes.
    for (const bool bigEndian : {false, true}) {
        BusWire::Reader reader(bytes, bigEndian);
        const auto variant = reader.signature();
        const auto key = reader.bytes();
        const auto path = reader.string();
        if (variant && key && path)
            FUZZ_CHECK(key->size() + path->size() <= size);
        if (path)
            BusWire::validObjectPath(*path);
    }
    return 0;
}
