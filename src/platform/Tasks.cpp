#include <QCoroSignal>
#include "platform/Tasks.h"

#include <QNetworkReply>
#include <QPointer>

void detach(QCoro::Task<void> task, const char *area, const char *what)
{
    task.then([] {}, [area, what](const std::exception &error) {
        HKW_ERROR(area) << what << "failed:" << error.what();
    });
}

QCoro::Task<bool> awaitReply(QNetworkReply *reply, std::stop_token token)
{
    QPointer<QNetworkReply> guard(reply);
    bool stopped = false;
    {
        std::stop_callback onStop(token, [guard, &stopped] {
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, &stopped] {
                    if (guard && !guard->isFinished()) {
                        stopped = true;
                        guard->abort();
                    }
                },
                Qt::QueuedConnection);
        });
        if (guard && !guard->isFinished() && !token.stop_requested())
            co_await qCoro(guard.data(), &QNetworkReply::finished);
    }
    if (token.stop_requested()) {
        if (guard && !guard->isFinished())
            guard->abort();
        co_return false;
    }
    co_return !stopped;
}

// GCC 12 at -Os takes the new stop_source's shared state for uninitialised (a false warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TaskScope::~TaskScope()
{
    m_link.reset();
    m_source.request_stop();
}

void TaskScope::end()
{
    m_link.reset();
    m_source.request_stop();
    m_source = std::stop_source();
    ++m_round;
    link();
}

std::stop_token TaskScope::token()
{
    // The outer scope ended a round since this one's began: the next tasks belong to its next round.
    if (m_outer && m_source.stop_requested()) {
        m_link.reset();
        m_source = std::stop_source();
        link();
    }
    return m_source.get_token();
}

void TaskScope::link()
{
    if (m_outer)
        m_link.emplace(m_outer->token(), TaskStopForward{m_source});
}

std::stop_token TaskSlot::renew()
{
    m_link.reset();
    m_source.request_stop();
    m_source = std::stop_source();
    ++m_generation;
    if (m_scope)
        m_link.emplace(m_scope->token(), TaskStopForward{m_source});
    return m_source.get_token();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
