// The server's list of watchers, as the watcher reload decodes it.

#include "FuzzSupport.h"

#include "api/Monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<Monitor> monitors;
    try {
        const Json parsed = json::parse(fuzz::bytes(data, size));
        monitors = parsed.is_array() ? json::decode<QList<Monitor>>(parsed) : QList<Monitor>{json::decode<Monitor>(parsed)};
    } catch (const std::exception &) {
        return 0;
    }
    for (const Monitor &monitor : monitors) {
        // What decoded encodes again and decodes to the same watcher.
        const Monitor again = json::decode<Monitor>(json::parse(json::dump(toJson(monitor))));
        FUZZ_CHECK(again.rule.id == monitor.rule.id);
    }
    return 0;
}
