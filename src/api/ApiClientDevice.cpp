// Watchers whose definition the server keeps but which run on a device: this computer or the phone.
#include "api/ApiClient.h"

#include "api/SurfaceIdentity.h"
#include "platform/Text.h"

namespace {

constexpr qsizetype maxNameCharacters = 80;

} // namespace

QCoro::Task<SavedDeviceWatcher> ApiClient::createDeviceWatcher(QString name, QString runner,
                                                               std::optional<QString> installationId, Json definition,
                                                               DeviceWatcherDelivery delivery, bool active,
                                                               QList<ConversationTurn> conversation, std::stop_token token)
{
    Json device = Json::object();
    json::put(device, "runner", runner);
    json::put(device, "installationId", installationId);
    device["definition"] = std::move(definition);

    Json body = Json::object();
    json::put(body, "name", Text::prefix(name, maxNameCharacters));
    body["device"] = std::move(device);
    body["delivery"] = toJson(delivery);
    json::put(body, "active", active);
    json::put(body, "conversation", ConversationTurn::saved(conversation));
    const QByteArray reply = co_await send(QStringLiteral("/v1/device-watchers"), "POST", std::move(body), std::nullopt,
                                           std::move(token));
    co_return json::decode<SavedDeviceWatcher>(json::parse(reply));
}

QCoro::Task<SavedDeviceWatcher> ApiClient::createDeviceWatcher(QString name, Json definition,
                                                               DeviceWatcherDelivery delivery, bool active,
                                                               QList<ConversationTurn> conversation, std::stop_token token)
{
    return createDeviceWatcher(std::move(name), QStringLiteral("mac"), SurfaceIdentity::current(), std::move(definition),
                               std::move(delivery), active, std::move(conversation), std::move(token));
}

QCoro::Task<SavedDeviceWatcher> ApiClient::updateDeviceWatcher(QString id, QString name, Json definition,
                                                               DeviceWatcherDelivery delivery, bool active,
                                                               std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "name", Text::prefix(name, maxNameCharacters));
    body["definition"] = std::move(definition);
    body["delivery"] = toJson(delivery);
    json::put(body, "active", active);
    const QByteArray reply = co_await send(QStringLiteral("/v1/device-watchers/") + segment(id), "PUT", std::move(body),
                                           std::nullopt, std::move(token));
    co_return json::decode<SavedDeviceWatcher>(json::parse(reply));
}
