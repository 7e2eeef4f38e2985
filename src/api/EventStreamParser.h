#pragma once

#include "api/ServerEvent.h"

#include <QByteArray>

#include <functional>
#include <optional>

// Turns the bytes of a server-sent event stream into ServerEvent values, as they arrive.
//
// Lines end at "\n", "\r\n" or "\r". "event:" names the next data line; a "data:" line after the name
// "rules" is a rulesChanged, any other data line is decoded as one alert (an undecodable one is logged
// as "undecodable alert frame" and skipped); the name is cleared after every data line; every other
// line is ignored. Only the line being read is held: nothing is kept beyond it.
class EventStreamParser
{
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    enum class Status {
        reading,     // takes more bytes
        stopped,     // the sink asked for no more events
        lineTooLong, // a line grew past maxLineBytes
    };

    // Takes each event in order; answers false to stop reading (the rest of the bytes is not parsed).
    using Sink = std::function<bool(ServerEvent event)>;

    explicit EventStreamParser(Sink sink);

    // Parses the next bytes of the stream. Once the status is other than reading, nothing more is parsed.
    Status feed(const char *data, qsizetype size);
    // The stream ended cleanly: its last line counts even without a line end.
    Status finish();
    // Forgets a line cut off by a failure.
    void discardPartialLine() { m_partial.clear(); }

    Status status() const { return m_status; }

private:
    void handleLine(const char *data, qsizetype size);
    void deliver(ServerEvent event);

    Sink m_sink;
    Status m_status = Status::reading;
    QByteArray m_partial;
    bool m_skipLineFeed = false;
    std::optional<QByteArray> m_eventName;
};
