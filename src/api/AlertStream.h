#pragma once

#include "api/EventStreamParser.h"
#include "api/ServerEvent.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

class QNetworkReply;

// The reading side of one alert event stream, made by ApiClient::alertStream once the server accepted
// it. It reads the connection as the bytes arrive (EventStreamParser) and queues the decoded events,
// so a slow consumer does not hold up the reading; next() hands the events out in order.
//
// "rules" notices waiting side by side in the queue count as one: a single reload after the last of
// them covers them all. The queue is bounded by maxPendingEvents and maxPendingBytes (the size of the
// lines the events came in): while it is full the connection is no longer read, so the server is held
// back by the connection itself, and reading resumes once the consumer has taken half of it. The
// network layer's own buffer is bounded by readBufferBytes. A line longer than
// EventStreamParser::maxLineBytes ends the stream with an error.
//
// One consumer at a time; the object lives on the thread that made it. Destroying it, close(), or
// stopping the token given to alertStream aborts the connection.
class AlertStream : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxPendingEvents = 1000;
    static constexpr qsizetype maxPendingBytes = 4 * 1024 * 1024;
    static constexpr qsizetype readBufferBytes = 256 * 1024;

    ~AlertStream() override;

    // The next event. std::nullopt once the server closed the stream and every event was taken.
    // Throws ApiError::network when the connection dropped or idled out, ApiError::transport for an
    // over-long line (in both cases only after the events read before were taken), and CancelledError
    // once the stream was stopped or closed.
    QCoro::Task<std::optional<ServerEvent>> next();

    // Stops reading and releases the connection. Events not yet taken are discarded.
    void close();

    // Events read but not yet taken.
    qsizetype pending() const { return qsizetype(m_events.size()); }
    // Bytes received and not yet parsed, in the network layer's buffer and here.
    qsizetype unparsedBytes() const;

private:
    friend class ApiClient;
    enum class State { opening, reading, ended, failed, refused, cancelled };

    AlertStream(QNetworkReply *reply, double headTimeoutSeconds, std::stop_token token);
    // Waits for the response head: returns once the stream is accepted; throws otherwise.
    QCoro::Task<void> open();

    struct Wake
    {
        AlertStream *stream;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { stream->m_waiter = handle; }
        void await_resume() const noexcept {}
    };

    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onHeadTimeout();
    void cancel();

    bool acceptHead();
    // Parses what was received while the queue has room; settles the stream once the reply ended and
    // every byte of it was parsed.
    void pump();
    bool full() const;
    void settle();
    bool queue(ServerEvent event);
    void fail(std::exception_ptr error);
    void releaseReply();
    void wake();

    QPointer<QNetworkReply> m_reply;
    State m_state = State::opening;
    bool m_accepted = false;
    int m_refusedStatus = -1;
    std::exception_ptr m_error;
    struct Queued
    {
        ServerEvent event;
        qsizetype bytes = 0;
    };
    std::deque<Queued> m_events;
    qsizetype m_pendingBytes = 0;
    bool m_paused = false;   // the queue filled up: nothing is parsed until it is half empty
    bool m_pumping = false;
    bool m_replyEnded = false;
    QByteArray m_held;       // read from the reply, not parsed yet
    qsizetype m_heldAt = 0;
    EventStreamParser m_parser{[this](ServerEvent event) { return queue(std::move(event)); }};
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
    QTimer m_headTimer;
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
};
