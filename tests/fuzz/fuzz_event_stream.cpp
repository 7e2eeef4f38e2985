// The alert event stream's reader: bytes as they arrive, in pieces of any size, into events.

#include "FuzzSupport.h"

#include "alerts/AlertPresentation.h"
#include "api/EventStreamParser.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the size of the pieces the rest arrives in.
    const qsizetype piece = data[0] % 97 + 1;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    int events = 0;
    EventStreamParser parser([&events](ServerEvent event) {
        if (event.alert) {
            FUZZ_CHECK(event.kind == ServerEvent::Kind::alert);
            FUZZ_CHECK(Alert::isAcceptableId(event.alert->id));
            FUZZ_CHECK(Text::length(event.alert->title) <= Alert::maxTextLength);
            FUZZ_CHECK(Text::length(event.alert->body) <= Alert::maxTextLength);
            FUZZ_CHECK(presentationOf(*event.alert).durationMs <= Alert::maxDurationMs);
        } else {
            FUZZ_CHECK(event.kind == ServerEvent::Kind::rulesChanged);
        }
        return ++events < 1000;
    });
    for (qsizetype at = 0; at < stream.size() && parser.status() == EventStreamParser::Status::reading; at += piece)
        parser.feed(stream.constData() + at, std::min(piece, stream.size() - at));
    return 0;
}
