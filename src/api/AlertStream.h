#pragma once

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
// it. It reads the connection as the bytes arrive and keeps every decoded event in an unbounded queue,
// so a slow consumer never holds up the connection and nothing is dropped; next() hands the events
// out in order.
//
// Lines end at "\n", "\r\n" or "\r". "event:" names the next data line; a "data:" line after the name
// "rules" is a rulesChanged, any other data line is decoded as one alert (an undecodable one is logged
// as "undecodable alert frame" and skipped); the name is cleared after every data line; every other
// line is ignored. A line longer than maxLineBytes ends the stream with an error.
//
// One consumer at a time; the object lives on the thread that made it. Destroying it, close(), or
// stopping the token given to alertStream aborts the connection.
class AlertStream : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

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
    void consume(const char *data, qsizetype size);
    void handleLine(const char *data, qsizetype size);
    void fail(std::exception_ptr error);
    void releaseReply();
    void wake();

    QPointer<QNetworkReply> m_reply;
    State m_state = State::opening;
    bool m_accepted = false;
    int m_refusedStatus = -1;
    std::exception_ptr m_error;
    std::deque<ServerEvent> m_events;
    QByteArray m_partial;
    bool m_skipLineFeed = false;
    std::optional<QByteArray> m_eventName;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
    QTimer m_headTimer;
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
};
