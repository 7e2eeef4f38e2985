#pragma once

#include "platform/Tasks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

// A long piece of work with an end, such as signing in or exporting the account: it finishes once per
// start, having succeeded, failed with a text for the user, or been cancelled; it reports its progress
// on the way. The job belongs to the object that owns it: once the job is gone, nothing of its work
// touches anything again, so the work needs no checks of its own on whether its owner still exists.
class JobBase : public QObject
{
    Q_OBJECT
public:
    enum class State { idle, running, succeeded, failed, cancelled };

    // Turns what the work threw into the text the user reads.
    using Describe = std::function<QString(const std::exception &)>;

    ~JobBase() override;

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::running; }
    // Why the last run failed; empty unless it did.
    const QString &errorText() const { return m_errorText; }
    // How far the running work is, 0–100.
    int percent() const { return m_percent; }

    // Stops the running work: the job finishes at once as cancelled, and whatever the work still
    // produces is dropped. Does nothing when no work runs.
    void cancel();

Q_SIGNALS:
    void progressed(int percent);
    // Emitted once per start, when the work succeeded, failed or was cancelled; not when the job is
    // destroyed.
    void finished();

protected:
    explicit JobBase(Describe describe, QObject *parent);

    // Begins a run: stops the one it replaces (without its finishing) and gives the new one's number
    // and stop token.
    quint64 begin(std::stop_token &token);
    bool current(quint64 run) const { return run == m_run && m_state == State::running; }
    void progress(quint64 run, int percent);
    void succeed(quint64 run);
    void fail(quint64 run, const std::exception &error);
    void failWithText(quint64 run, const QString &text);

private:
    void settle(State state);

    Describe m_describe;
    TaskSlot m_slot;
    quint64 m_run = 0;
    State m_state = State::idle;
    QString m_errorText;
    int m_percent = 0;
};

// A job whose work gives a `Result` (or nothing, for `void`). The work is a coroutine made from a stop
// token and a progress reporter; it receives what it needs by value, reports a failure by throwing, and
// should give up once its token is stopped (the job was cancelled or its owner is gone).
template<typename Result>
class Job final : public JobBase
{
    using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

public:
    using Progress = std::function<void(int percent)>;
    using Work = std::function<QCoro::Task<Result>(std::stop_token token, Progress progress)>;

    explicit Job(QObject *parent = nullptr, Describe describe = {}) : JobBase(std::move(describe), parent) {}

    // Starts the work, replacing a running one, and returns at once.
    void start(Work work)
    {
        m_result.reset();
        std::stop_token token;
        const quint64 run = begin(token);
        detach(drive(QPointer<Job>(this), run, std::move(work), std::move(token)), "jobs", "job");
    }

    // What the last successful run gave.
    const std::optional<Stored> &result() const { return m_result; }

private:
    static QCoro::Task<void> drive(QPointer<Job> job, quint64 run, Work work, std::stop_token token)
    {
        // The work and its captures live in this frame until it ends, whatever happens to the job.
        Progress progress = [job, run](int percent) {
            if (job)
                job->progress(run, percent);
        };
        std::optional<Stored> result;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await work(token, std::move(progress));
                result.emplace();
            } else {
                result.emplace(co_await work(token, std::move(progress)));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!job || !job->current(run))
            co_return;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                job->fail(run, error);
            } catch (...) {
                job->failWithText(run, QString());
            }
            co_return;
        }
        job->m_result = std::move(result);
        job->succeed(run);
    }

    std::optional<Stored> m_result;
};
