#include "sitevisits/EngineTask.h"

#include "platform/Tasks.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

QCoro::Task<void> runToEnd(std::shared_ptr<EngineTask> handle, QCoro::Task<void> body, bool *finished)
{
    try {
        co_await std::move(body);
    } catch (...) {
        *finished = true;
        Q_EMIT handle->ended();
        throw;
    }
    *finished = true;
    Q_EMIT handle->ended();
}

} // namespace

void EngineTask::run(Handle handle, QCoro::Task<void> body, const char *what)
{
    bool *finished = &handle->m_finished;
    detach(runToEnd(handle, std::move(body), finished), "observations", what);
}

QCoro::Task<void> EngineTask::wait()
{
    QPointer<EngineTask> self(this);
    while (self && !self->m_finished)
        co_await qCoro(self.data(), &EngineTask::ended);
}
