#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <stop_token>

// One task of the observation engine (an evaluation task, a content task): it can be stopped through its
// token and awaited until its coroutine has ended. The engine keeps handles in its maps; the coroutine
// itself re-checks its token and generation after every co_await.
class EngineTask final : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<EngineTask>;

    // Starts `make(token)` at the event loop's next turn, so that the caller stores the handle before
    // any of the task runs. A task cancelled before then starts with its token stopped.
    template<typename Make>
    static Handle start(Make make, const char *what)
    {
        Handle handle = std::make_shared<EngineTask>();
        std::weak_ptr<EngineTask> weak = handle;
        QMetaObject::invokeMethod(
            handle.get(),
            [weak, make = std::move(make), what]() mutable {
                if (const Handle started = weak.lock())
                    run(started, make(started->token()), what);
            },
            Qt::QueuedConnection);
        return handle;
    }

    std::stop_token token() const { return m_stop.get_token(); }
    void cancel() { m_stop.request_stop(); }
    bool cancelled() const { return m_stop.stop_requested(); }
    bool finished() const { return m_finished; }
    // Resumes once the task has ended (at once when it already has).
    QCoro::Task<void> wait();

Q_SIGNALS:
    void ended();

private:
    static void run(Handle handle, QCoro::Task<void> body, const char *what);

    std::stop_source m_stop;
    bool m_finished = false;
};
