// The alert stream and the refresh loop.

#include "app/SessionController.h"

#include "account/ProtectedStorageError.h"
#include "api/AlertStream.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/SessionSource.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

void SessionController::startStream()
{
    m_streamTask.start([this](std::stop_token token) { return streamLoop(std::move(token), nullptr); }, "app", "alert stream");
}

void SessionController::startStream(std::unique_ptr<AlertStream> opened, std::stop_token token)
{
    detach(streamLoop(std::move(token), std::move(opened)), "app", "alert stream");
}

void SessionController::startRefreshing()
{
    m_refreshTask.start([this](std::stop_token token) { return refreshLoop(std::move(token)); }, "app", "watcher refresh loop");
}

namespace {

// The pause before the next attempt: 2, 4, 8, 16, then 30 s.
double backoff(int attempt)
{
    return std::min(std::pow(2.0, std::min(attempt, 5)), 30.0);
}

} // namespace

QCoro::Task<void> SessionController::streamLoop(std::stop_token token, std::unique_ptr<AlertStream> opened)
{
    // The token stops when the session's round ends, when the stream is replaced and when the
    // controller goes; it is checked after every wait.
    Clock &clock = m_app.clock();

    int attempt = 0;
    while (true) {
        if (token.stop_requested())
            co_return;

        bool wasOpen = false;
        bool ended = false;
        std::exception_ptr failure;
        try {
            std::unique_ptr<AlertStream> stream = std::move(opened);
            if (!stream) {
                co_await m_app.sessionSource().accessToken();
                if (token.stop_requested())
                    co_return;
                stream = co_await m_app.api().alertStream(m_lastEventId, token);
            }
            if (token.stop_requested())
                co_return; // dropped unread
            wasOpen = true;
            setConnection(Connection::listening());
            while (true) {
                std::optional<ServerEvent> event = co_await stream->next();
                if (token.stop_requested())
                    co_return;
                if (!event)
                    break;
                if (event->kind == ServerEvent::Kind::rulesChanged) {
                    // The next event is read only once the watchers are reloaded.
                    co_await refreshMonitors(true, true);
                    continue;
                }
                if (event->alert)
                    m_app.intake().receive(*event->alert);
            }
            ended = true;
        } catch (const std::exception &) {
            failure = std::current_exception();
        }

        if (ended) {
            attempt = 1;
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const CancelledError &) {
                co_return;
            } catch (const ProtectedStorageError &error) {
                if (!token.stop_requested())
                    showProtectedStorageError(error);
                co_return;
            } catch (const std::exception &error) {
                if (token.stop_requested())
                    co_return;
                const QString description = describeError(error);
                HKW_ERROR("app") << "stream dropped:" << Log::priv(description);
                setConnection(Connection::failed(QStringLiteral("Reconnecting — ") + description));
                attempt = (wasOpen ? 0 : attempt) + 1;
            }
        }
        // A cancelled sleep is seen at the loop head.
        co_await clock.sleep(ended ? 2.0 : backoff(attempt), token);
        if (token.stop_requested())
            co_return;
    }
}

QCoro::Task<void> SessionController::refreshLoop(std::stop_token token)
{
    // The token also stops when the controller goes: the slot goes with it.
    Clock &clock = m_app.clock();
    while (true) {
        if (token.stop_requested())
            co_return;
        co_await clock.sleep(60, token);
        if (token.stop_requested())
            co_return;
        co_await refreshMonitors(true, false);
    }
}
