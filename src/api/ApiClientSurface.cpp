// This computer's surface preferences, the account's test event and reports of work done here.
#include "api/ApiClient.h"

#include "api/SurfaceIdentity.h"
#include "platform/Text.h"

namespace {

QString preferencesPath()
{
    return QStringLiteral("/v1/surfaces/") + ApiClient::segment(SurfaceIdentity::current()) + QStringLiteral("/preferences");
}

QString ruleReportPath(const QString &ruleId, const char *report)
{
    return QStringLiteral("/v1/rules/") + ApiClient::segment(ruleId) + QLatin1Char('/') + QLatin1String(report);
}

} // namespace

QCoro::Task<QList<SurfacePreference>> ApiClient::surfacePreferences(std::stop_token token)
{
    return get<QList<SurfacePreference>>(preferencesPath(), std::move(token));
}

QCoro::Task<void> ApiClient::setSurfacePreference(SurfacePreference preference, std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "soundKey", preference.soundKey);
    json::put(body, "muted", preference.muted);
    json::put(body, "audioAssetIds", preference.assetList());
    co_await send(preferencesPath() + QLatin1Char('/') + segment(preference.ruleId), "PUT", std::move(body),
                  std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::sendTestEvent(std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "message", QStringLiteral("Desktop test"));
    co_await send(QStringLiteral("/v1/events/test"), "POST", std::move(body), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::reportDeviceEvent(QString ruleId, QDateTime occurredAt, QString title, QString message,
                                               QString dedupeKey, std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "occurredAt", occurredAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    json::put(body, "title", Text::prefix(title, 120));
    json::put(body, "message", Text::prefix(message, 280));
    json::put(body, "dedupeKey", Text::prefix(dedupeKey, 200));
    co_await send(ruleReportPath(ruleId, "device-events"), "POST", std::move(body), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::submitXReplyCount(QString ruleId, QString revision, qint64 value, std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "status", QStringLiteral("ok"));
    json::put(body, "revision", revision);
    json::put(body, "value", value);
    co_await send(ruleReportPath(ruleId, "observer-report"), "POST", std::move(body), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::submitXObserverFailure(QString ruleId, QString revision, XObserverFailure reason,
                                                    std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "status", QStringLiteral("error"));
    json::put(body, "revision", revision);
    json::put(body, "reason", reason);
    co_await send(ruleReportPath(ruleId, "observer-report"), "POST", std::move(body), std::nullopt, std::move(token));
}
