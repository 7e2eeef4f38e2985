#pragma once

#include "platform/Log.h"

#include <QCoroTask>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <stop_token>
#include <utility>

class QNetworkReply;

// Runs a coroutine to its end without anyone awaiting it. Whatever it throws is logged under `area`
// with `what`, never lost silently.
void detach(QCoro::Task<void> task, const char *area, const char *what);

// The home of one long task. Starting a task stops the one it replaces; destroying the slot stops its
// task. A task learns that it was replaced through its stop token, and re-checks after every co_await.
class TaskSlot
{
public:
    TaskSlot() = default;
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;
    ~TaskSlot() { cancel(); }

    // Stops the current task (if any) and returns the token for the next one.
    std::stop_token renew();

    // Stops the current task; the next start() gets a fresh token.
    void cancel() { m_source.request_stop(); }

    // Starts a task made by `make(std::stop_token)`, stopping the one it replaces.
    template<typename Make>
    void start(Make &&make, const char *area, const char *what)
    {
        std::stop_token token = renew();
        detach(std::forward<Make>(make)(std::move(token)), area, what);
    }

    std::stop_token token() const { return m_source.get_token(); }
    bool stopped() const { return m_source.stop_requested(); }
    // Bumped by every renew(): a result computed under an older generation is void.
    quint64 generation() const { return m_generation; }

private:
    std::stop_source m_source;
    quint64 m_generation = 0;
};

// Awaits the end of a network reply. When the token is stopped first, the reply is aborted and the
// result is false; otherwise true (whatever the reply's own error).
QCoro::Task<bool> awaitReply(QNetworkReply *reply, std::stop_token token);
