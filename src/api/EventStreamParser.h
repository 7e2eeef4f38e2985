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
// line is ignored. Only the line being read is held: nothing is kept beyond it. A line that has no line
// end when the stream ends is not a line: it is dropped, as an event stream drops what is pending at its end.
class EventStreamParser
{
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    enum class Status {
        reading,     // takes more bytes
        stopped,     // the sink asked to stop: the bytes after the line it took are not parsed yet
        lineTooLong, // a line grew past maxLineBytes
    };

    // Takes each event in order; answers false to stop parsing after that line (lineBytes() tells the
    // size of the line that made the event).
    using Sink = std::function<bool(ServerEvent event)>;

    explicit EventStreamParser(Sink sink);

    // Parses the next bytes of the stream, up to where the sink asked to stop; consumed() then tells how
    // many were taken, and the rest is given to the next feed(). After lineTooLong nothing more is parsed.
    Status feed(const char *data, qsizetype size);
    qsizetype consumed() const { return m_consumed; }
    // Forgets a line that has not ended: the stream ended or broke off in the middle of it.
    void discardPartialLine() { m_partial.clear(); }

    Status status() const { return m_status; }
    // The size of the line whose event the sink is taking.
    qsizetype lineBytes() const { return m_lineBytes; }

private:
    void handleLine(const char *data, qsizetype size);
    void deliver(ServerEvent event);

    Sink m_sink;
    Status m_status = Status::reading;
    QByteArray m_partial;
    bool m_skipLineFeed = false;
    qsizetype m_consumed = 0;
    qsizetype m_lineBytes = 0;
    std::optional<QByteArray> m_eventName;
};
