// The reply counts of X posts read on this computer, reported to the server as observer reports.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AppErrors.h"
#include "app/SessionSource.h"
#include "companions/XObserversService.h"
#include "platform/Log.h"

namespace {

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

} // namespace

XObserversService::Report AppModel::xObserverReport()
{
    QPointer<AppModel> self(this);
    return [self](XObserverResult result) -> QCoro::Task<bool> {
        if (!self)
            return answer(false);
        return self->reportXObservation(std::move(result));
    };
}

void AppModel::reconcileXObservers()
{
    m_xObservers->reconcile(m_monitors, xObserverReport());
}

QCoro::Task<bool> AppModel::reportXObservation(XObserverResult result)
{
    QPointer<AppModel> self(this);
    bool conflict = false;
    try {
        const QString token = co_await m_auth->accessToken();
        if (!self)
            co_return false;
        m_api->setAccessToken(token);
        if (result.kind == XObserverResult::Kind::reading)
            co_await m_api->submitXReplyCount(result.rule.id, result.rule.revision, result.count);
        else
            co_await m_api->submitXObserverFailure(result.rule.id, result.rule.revision, result.failure);
    } catch (const ApiError &error) {
        if (error.kind() != ApiError::Kind::http || error.status() != 409) {
            HKW_ERROR("app") << "X observer report failed:" << Log::priv(error.errorDescription());
            co_return false;
        }
        conflict = true;
    } catch (const std::exception &error) {
        HKW_ERROR("app") << "X observer report failed:" << Log::priv(describeError(error));
        co_return false;
    }
    if (!self)
        co_return false;
    // A conflict means the rule changed on the server: the reload hands the new revision to the
    // observers, which start that observation again.
    co_await refreshMonitors(conflict, false);
    co_return !conflict;
}
