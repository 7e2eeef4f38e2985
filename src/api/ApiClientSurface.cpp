// This computer's surface preferences, the account's test event and reports of work done here.
#include "api/ApiClient.h"

#include "api/SurfaceIdentity.h"
#include "platform/JsonFields.h"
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

struct SurfacePreferenceChange
{
    std::optional<SoundKey> soundKey;
    bool muted = false;
    QStringList audioAssetIds;
};

constexpr auto surfacePreferenceChangeFields = json::fields(
    json::field("soundKey", &SurfacePreferenceChange::soundKey),
    json::field("muted", &SurfacePreferenceChange::muted),
    json::field("audioAssetIds", &SurfacePreferenceChange::audioAssetIds));

struct TestEvent
{
    QString message;
};

constexpr auto testEventFields = json::fields(json::field("message", &TestEvent::message));

struct DeviceEventReport
{
    QString occurredAt;
    QString title;
    QString message;
    QString dedupeKey;
};

constexpr auto deviceEventReportFields = json::fields(
    json::field("occurredAt", &DeviceEventReport::occurredAt),
    json::field("title", &DeviceEventReport::title),
    json::field("message", &DeviceEventReport::message),
    json::field("dedupeKey", &DeviceEventReport::dedupeKey));

struct ObserverCount
{
    QString status;
    QString revision;
    qint64 value = 0;
};

constexpr auto observerCountFields = json::fields(
    json::field("status", &ObserverCount::status),
    json::field("revision", &ObserverCount::revision),
    json::field("value", &ObserverCount::value));

struct ObserverFailure
{
    QString status;
    QString revision;
    XObserverFailure reason{};
};

constexpr auto observerFailureFields = json::fields(
    json::field("status", &ObserverFailure::status),
    json::field("revision", &ObserverFailure::revision),
    json::field("reason", &ObserverFailure::reason));

} // namespace

QCoro::Task<QList<SurfacePreference>> ApiClient::surfacePreferences(std::stop_token token)
{
    return get<QList<SurfacePreference>>(preferencesPath(), std::move(token));
}

QCoro::Task<void> ApiClient::setSurfacePreference(SurfacePreference preference, std::stop_token token)
{
    const SurfacePreferenceChange change{preference.soundKey, preference.muted, preference.assetList()};
    co_await send(preferencesPath() + QLatin1Char('/') + segment(preference.ruleId), "PUT",
                  json::writeFields(change, surfacePreferenceChangeFields), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::sendTestEvent(std::stop_token token)
{
    const TestEvent event{QStringLiteral("Desktop test")};
    co_await send(QStringLiteral("/v1/events/test"), "POST", json::writeFields(event, testEventFields), std::nullopt,
                  std::move(token));
}

QCoro::Task<void> ApiClient::reportDeviceEvent(QString ruleId, QDateTime occurredAt, QString title, QString message,
                                               QString dedupeKey, std::stop_token token)
{
    const DeviceEventReport report{occurredAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
                                   Text::prefix(title, 120), Text::prefix(message, 280), Text::prefix(dedupeKey, 200)};
    co_await send(ruleReportPath(ruleId, "device-events"), "POST", json::writeFields(report, deviceEventReportFields),
                  std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::submitXReplyCount(QString ruleId, QString revision, qint64 value, std::stop_token token)
{
    const ObserverCount count{QStringLiteral("ok"), revision, value};
    co_await send(ruleReportPath(ruleId, "observer-report"), "POST", json::writeFields(count, observerCountFields),
                  std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::submitXObserverFailure(QString ruleId, QString revision, XObserverFailure reason,
                                                    std::stop_token token)
{
    const ObserverFailure failure{QStringLiteral("error"), revision, reason};
    co_await send(ruleReportPath(ruleId, "observer-report"), "POST", json::writeFields(failure, observerFailureFields),
                  std::nullopt, std::move(token));
}
