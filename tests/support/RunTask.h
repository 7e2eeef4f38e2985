#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a coroutine to its end on the test's event loop and returns its result or rethrows its error.
// Unlike QCoro::waitFor (0.8), it also returns when the task failed before its first suspension, and
// it gives up with std::runtime_error after `timeoutMs` instead of hanging the test.
namespace runTaskDetail {
template<typename T>
struct TaskOutcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, TaskOutcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace runTaskDetail

template<typename T>
T runTask(QCoro::Task<T> &&task, int timeoutMs = 30000)
{
    auto outcome = std::make_shared<runTaskDetail::TaskOutcome<T>>();
    auto driver = runTaskDetail::driveTask<T>(std::move(task), outcome.get());
    QElapsedTimer timer;
    timer.start();
    while (!outcome->done) {
        if (timer.elapsed() > timeoutMs) {
            // The driver still points at the outcome: keep both alive.
            new auto(std::move(driver));
            new auto(outcome);
            throw std::runtime_error("runTask: the task did not end in time");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
