// The account's saved alerts, as the history pane shows them. Loads may overlap: only the newest load
// of the current session changes the model.

#include "app/AlertIntake.h"

#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AppModel.h"


QCoro::Task<void> AlertIntake::refreshHistory(std::stop_token token)
{
    const std::stop_token session = m_sessionTasks.token();
    const quint64 load = ++m_historyGeneration;
    if (!m_isLoadingHistory) {
        m_isLoadingHistory = true;
        Q_EMIT historyChanged();
    }
    const auto current = [&] { return !session.stop_requested() && m_historyGeneration == load; };

    std::optional<QList<AlertHistoryItem>> items;
    bool cancelled = false;
    try {
        items = co_await m_app.api().alertHistory(token);
    } catch (const CancelledError &) {
        cancelled = true;
    } catch (const std::exception &) {
    }
    if (!current())
        co_return;
    if (!cancelled && !token.stop_requested()) {
        if (items) {
            if (m_alertHistory != *items || m_historyStatus) {
                m_alertHistory = std::move(*items);
                m_historyStatus.reset();
                Q_EMIT historyChanged();
            }
        } else {
            const QString text = tr("History could not refresh. Check your connection and try again.");
            if (m_historyStatus != text) {
                m_historyStatus = text;
                Q_EMIT historyChanged();
            }
        }
    }
    if (m_isLoadingHistory) {
        m_isLoadingHistory = false;
        Q_EMIT historyChanged();
    }
}

void AlertIntake::clearHistory()
{
    if (!m_alertHistory.isEmpty() || m_historyStatus || m_isLoadingHistory) {
        m_alertHistory.clear();
        m_historyStatus.reset();
        m_isLoadingHistory = false;
        Q_EMIT historyChanged();
    }
}
