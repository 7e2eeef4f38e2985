// The first bytes of a request to the sign-in listener on the loopback.

#include "FuzzSupport.h"

#include "account/LoopbackTicket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QString> ticket = LoopbackTicket::acceptedTicket(fuzz::bytes(data, size));
    if (ticket) {
        FUZZ_CHECK(ticket->size() == 43);
        for (const QChar c : *ticket)
            FUZZ_CHECK(c.isLetterOrNumber() && c.unicode() < 0x80 || c == QLatin1Char('-') || c == QLatin1Char('_'));
    }
    return 0;
}
