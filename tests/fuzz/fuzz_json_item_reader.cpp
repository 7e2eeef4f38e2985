// The reader of chosen fields of a document's items against json::parse: every input is refused by
// both or read by both, with the same values in every field.

#include "FuzzSupport.h"

#include "support/JsonItemReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<JsonItemReader::Field> fields = {
        {{"id"}, false}, {{"text"}, false}, {{"query"}, true}, {{"query"}, false}, {{"a", "b"}, false}, {{"a"}, false}, {{}, false}, {{"n"}, false},
    };
    static const JsonItemReader reader(fields);
    const std::string difference = reference::difference(reader, fields, fuzz::bytes(data, size));
    if (!difference.empty())
        std::fprintf(stderr, "%s\n", difference.c_str());
    FUZZ_CHECK(difference.empty());
    return 0;
}
