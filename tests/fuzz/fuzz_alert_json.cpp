// An alert frame's JSON, decoded and then shown as the band shows it.

#include "FuzzSupport.h"

#include "alerts/AlertPresentation.h"
#include "api/Alert.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Alert alert;
    try {
        alert = json::decode<Alert>(json::parse(fuzz::bytes(data, size)));
    } catch (const std::exception &) {
        return 0;
    }
    FUZZ_CHECK(Alert::isAcceptableId(alert.id));
    FUZZ_CHECK(Text::length(alert.title) <= Alert::maxTextLength);
    FUZZ_CHECK(presentationOf(alert).durationMs <= Alert::maxDurationMs);
    (void)capsuleName(alert);
    (void)capsuleMessage(alert);
    alert.fullText = true;
    alert.alarm = true;
    (void)capsuleMessage(alert);
    // What decoded encodes again and decodes to the same alert.
    const Alert again = json::decode<Alert>(json::parse(json::dump(toJson(alert))));
    FUZZ_CHECK(again.id == alert.id && again.title == alert.title && again.body == alert.body);
    return 0;
}
