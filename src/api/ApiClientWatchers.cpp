// Changes of a server watcher that already exists: removal, pause, delivery and sound.
#include "api/ApiClient.h"

#include "platform/JsonFields.h"

namespace {

QString rulePath(const QString &id)
{
    return QStringLiteral("/v1/rules/") + ApiClient::segment(id);
}

Json deliveryBody(const char *key, Json value)
{
    Json delivery = Json::object();
    delivery[key] = std::move(value);
    Json body = Json::object();
    body["delivery"] = std::move(delivery);
    return body;
}

struct ActiveChange
{
    bool active = false;
};

constexpr auto activeChangeFields = json::fields(json::field("active", &ActiveChange::active));

struct DeliveryChange
{
    Monitor::Rule::Delivery delivery;
};

constexpr auto deliveryChangeFields = json::fields(json::field("delivery", &DeliveryChange::delivery));

struct SoundChange
{
    SoundKey soundKey{};
    QStringList audioAssetIds;
};

constexpr auto soundChangeFields = json::fields(
    json::field("soundKey", &SoundChange::soundKey),
    json::field("audioAssetIds", &SoundChange::audioAssetIds));

} // namespace

QCoro::Task<void> ApiClient::deleteListener(QString id, std::stop_token token)
{
    co_await send(rulePath(id), "DELETE", std::nullopt, std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::setListenerActive(QString id, bool active, std::stop_token token)
{
    const ActiveChange change{active};
    co_await send(rulePath(id), "PATCH", json::writeFields(change, activeChangeFields), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::updateDelivery(QString id, Monitor::Rule::Delivery delivery, std::stop_token token)
{
    const DeliveryChange change{std::move(delivery)};
    co_await send(rulePath(id), "PATCH", json::writeFields(change, deliveryChangeFields), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::updateAlertDuration(QString id, qint64 milliseconds, std::stop_token token)
{
    co_await send(rulePath(id), "PATCH", deliveryBody("durationMs", milliseconds), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::updateAlertVolume(QString id, double volume, std::stop_token token)
{
    co_await send(rulePath(id), "PATCH", deliveryBody("volume", volume), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::updateDeliveryChoice(QString id, QString field, QString value, std::stop_token token)
{
    Json delivery = Json::object();
    delivery[field.toStdString()] = value.toStdString();
    Json body = Json::object();
    body["delivery"] = std::move(delivery);
    co_await send(rulePath(id), "PATCH", std::move(body), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::updateDeliveryFlag(QString id, QString field, bool value, std::stop_token token)
{
    Json delivery = Json::object();
    delivery[field.toStdString()] = value;
    Json body = Json::object();
    body["delivery"] = std::move(delivery);
    co_await send(rulePath(id), "PATCH", std::move(body), std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::setMonitorSound(QString id, SoundKey soundKey, QStringList assetIds, std::stop_token token)
{
    const SoundChange change{soundKey, assetIds};
    co_await send(rulePath(id) + QStringLiteral("/sound"), "PUT", json::writeFields(change, soundChangeFields), std::nullopt,
                  std::move(token));
}
