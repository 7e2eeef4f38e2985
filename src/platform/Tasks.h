#pragma once

#include "platform/Log.h"

#include <QCoroTask>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>

class QNetworkReply;

// Runs a coroutine to its end without anyone awaiting it. Whatever it throws is logged under `area`
// with `what`, never lost silently.
void detach(QCoro::Task<void> task, const char *area, const char *what);

// Stops a source when the token it is linked to is stopped.
struct TaskStopForward
{
    std::stop_source source;
    void operator()() { source.request_stop(); }
};
using TaskStopLink = std::optional<std::stop_callback<TaskStopForward>>;

// Tasks that end together, such as the work of one signed-in session. Ending the scope stops every task
// started under it, through a slot of the scope or with the scope's own token; what starts afterwards
// belongs to the next round. Destroying the scope ends it. A scope outlives the slots made with it.
//
// A scope made within another (a controller's tasks within the session, say) also stops its tasks when
// the outer scope's round ends; its next task then belongs to the outer scope's next round.
class TaskScope
{
public:
    TaskScope() = default;
    explicit TaskScope(TaskScope &outer) : m_outer(&outer) { link(); }
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;
    ~TaskScope();

    // Stops the round's tasks and begins the next round.
    void end();
    // Stopped when the current round ends.
    std::stop_token token();
    // Counts the rounds ended so far.
    quint64 round() const { return m_round; }

private:
    void link();

    std::stop_source m_source;
    quint64 m_round = 0;
    TaskScope *m_outer = nullptr;
    TaskStopLink m_link;
};

// The home of one long task. Starting a task stops the one it replaces; destroying the slot stops its
// task. A task learns that it was replaced through its stop token, and re-checks after every co_await.
// A slot made with a scope also stops its task when the scope's round ends.
class TaskSlot
{
public:
    TaskSlot() = default;
    explicit TaskSlot(TaskScope &scope) : m_scope(&scope) {}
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
    TaskScope *m_scope = nullptr;
    // Stops the current task when the scope's round ends.
    TaskStopLink m_link;
};

// The value of an awaited task, or nothing when it throws.
template<typename T>
QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task)
{
    try {
        co_return co_await task;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Awaits the end of a network reply. When the token is stopped first, the reply is aborted and the
// result is false; otherwise true (whatever the reply's own error).
QCoro::Task<bool> awaitReply(QNetworkReply *reply, std::stop_token token);
