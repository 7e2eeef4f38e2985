// The observers of X reply counts on the app model: every outcome goes to the rule's observer report.
#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/SessionSource.h"
#include "platform/Log.h"

#include <QPointer>

// Holds the model weakly: once it is gone, nothing is sent.
QCoro::Task<bool> AppModel::reportXObservationOf(QPointer<AppModel> model, XObserverResult result)
{
    if (!model)
        co_return false;
    const bool taken = co_await model->reportXObservation(std::move(result));
    co_return taken;
}

XObserverReport AppModel::xObserverReport()
{
    const QPointer<AppModel> self(this);
    return [self](XObserverResult result) { return reportXObservationOf(self, std::move(result)); };
}

QCoro::Task<bool> AppModel::reportXObservation(XObserverResult result)
{
    QPointer<AppModel> self(this);
    bool failed = false;
    bool conflict = false;
    try {
        co_await m_auth->accessToken();
        if (!self)
            co_return false;
        if (result.isReading())
            co_await m_api->submitXReplyCount(result.rule.id, result.rule.revision, *result.value);
        else
            co_await m_api->submitXObserverFailure(result.rule.id, result.rule.revision, *result.reason);
    } catch (const ApiError &error) {
        failed = true;
        conflict = error.kind() == ApiError::Kind::http && error.status() == 409;
        if (!conflict)
            HKW_ERROR("app") << "X observer report failed:" << Log::priv(error.errorDescription());
    } catch (const std::exception &error) {
        HKW_ERROR("app") << "X observer report failed:" << Log::priv(QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!self || (failed && !conflict))
        co_return false;
    if (conflict) {
        // The rule changed on the server: the reload restarts its observation with the new revision.
        co_await self->refreshMonitors(true, false);
        co_return false;
    }
    co_await self->refreshMonitors(false, false);
    co_return true;
}
