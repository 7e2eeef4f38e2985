// Watchers whose definition the server keeps but which run on a device: this computer or the phone.
#include "api/ApiClient.h"

#include "api/SurfaceIdentity.h"
#include "platform/JsonFields.h"
#include "platform/Text.h"

namespace {

constexpr qsizetype maxNameCharacters = 80;

// Where a new device watcher runs, and what it runs.
struct DevicePlacement
{
    QString runner;
    std::optional<QString> installationId;
    Json definition;
};

constexpr auto devicePlacementFields = json::fields(
    json::field("runner", &DevicePlacement::runner),
    json::field("installationId", &DevicePlacement::installationId),
    json::field("definition", &DevicePlacement::definition));

Json toJson(const DevicePlacement &device)
{
    return json::writeFields(device, devicePlacementFields);
}

struct DeviceWatcherCreation
{
    QString name;
    DevicePlacement device;
    DeviceWatcherDelivery delivery;
    bool active = true;
    std::optional<QList<ConversationTurn>> conversation;
};

constexpr auto deviceWatcherCreationFields = json::fields(
    json::field("name", &DeviceWatcherCreation::name),
    json::field("device", &DeviceWatcherCreation::device),
    json::field("delivery", &DeviceWatcherCreation::delivery),
    json::field("active", &DeviceWatcherCreation::active),
    json::field("conversation", &DeviceWatcherCreation::conversation));

struct DeviceWatcherUpdate
{
    QString name;
    Json definition;
    DeviceWatcherDelivery delivery;
    bool active = true;
};

constexpr auto deviceWatcherUpdateFields = json::fields(
    json::field("name", &DeviceWatcherUpdate::name),
    json::field("definition", &DeviceWatcherUpdate::definition),
    json::field("delivery", &DeviceWatcherUpdate::delivery),
    json::field("active", &DeviceWatcherUpdate::active));

} // namespace

QCoro::Task<SavedDeviceWatcher> ApiClient::createDeviceWatcher(QString name, QString runner,
                                                               std::optional<QString> installationId, Json definition,
                                                               DeviceWatcherDelivery delivery, bool active,
                                                               QList<ConversationTurn> conversation, std::stop_token token)
{
    DeviceWatcherCreation creation{Text::prefix(name, maxNameCharacters),
                                   {runner, installationId, std::move(definition)},
                                   std::move(delivery),
                                   active,
                                   ConversationTurn::saved(conversation)};
    const QByteArray reply = co_await send(QStringLiteral("/v1/device-watchers"), "POST",
                                           json::writeFields(creation, deviceWatcherCreationFields), std::nullopt,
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
    DeviceWatcherUpdate update{Text::prefix(name, maxNameCharacters), std::move(definition), std::move(delivery), active};
    const QByteArray reply = co_await send(QStringLiteral("/v1/device-watchers/") + segment(id), "PUT",
                                           json::writeFields(update, deviceWatcherUpdateFields), std::nullopt,
                                           std::move(token));
    co_return json::decode<SavedDeviceWatcher>(json::parse(reply));
}
