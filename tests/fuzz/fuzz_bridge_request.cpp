// Bytes received on one connection of the browser companion's bridge.

#include "FuzzSupport.h"

#include "companions/BrowserBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = fuzz::bytes(data, size);
    try {
        const std::optional<BrowserBridgeRequest> request = BrowserBridgeRequest::parse(received, 47329);
        if (request) {
            FUZZ_CHECK(request->path.startsWith(QLatin1Char('/')));
            FUZZ_CHECK(request->body.size() <= BrowserBridgeRequest::maxBodyBytes);
            FUZZ_CHECK(received.endsWith(request->body));
        }
    } catch (const BrowserBridgeRequest::ParseError &) {
    }
    return 0;
}
