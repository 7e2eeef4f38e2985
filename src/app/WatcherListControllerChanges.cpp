// Changes of one server watcher after it exists (its delivery, sound, this computer's override, pause,
// removal), the previews of a delivery or a look setting, and the server's test alert.

#include "app/WatcherListController.h"

#include "app/AppModel.h"

#include "alerts/AlertPresentation.h"
#include "alerts/OverlayController.h"
#include "alerts/SoundLibrary.h"
#include "api/ApiClient.h"
#include "app/AlertIntake.h"
#include "app/ConversationController.h"
#include "app/AppErrors.h"
#include "app/LocalAlert.h"
#include "app/SessionController.h"
#include "platform/Tasks.h"

#include <algorithm>
#include <cmath>

// The delivery changes of each watcher, sent one after another. Each change is applied to the delivery
// the server holds after the changes before it, so two quick changes never undo each other with a
// stale copy of the whole delivery.
struct WatcherListController::DeliveryQueues
{
    struct Change
    {
        std::function<void(Monitor::Rule::Delivery &)> apply;
        std::function<QCoro::Task<void>(ApiClient &, QString, Monitor::Rule::Delivery)> send;
        bool reloadAncillaryState = false;
    };
    struct Queue
    {
        Monitor::Rule::Delivery base; // what the server holds after the last change that went through
        QList<Change> pending;
    };
    QHash<QString, Queue> byRule;
};

namespace {

using Delivery = Monitor::Rule::Delivery;

// Every field that differs between `from` and `to` takes its value from `to`.
template<typename... Members>
void carryChanges(Delivery &delivery, const Delivery &from, const Delivery &to, Members... members)
{
    ((from.*members != to.*members ? void(delivery.*members = to.*members) : void()), ...);
}

void carryAllChanges(Delivery &delivery, const Delivery &from, const Delivery &to)
{
    carryChanges(delivery, from, to, &Delivery::soundKey, &Delivery::urgency, &Delivery::showAmount, &Delivery::level,
                 &Delivery::style, &Delivery::colors, &Delivery::durationMs, &Delivery::volume, &Delivery::playOn,
                 &Delivery::audioAssetIds, &Delivery::detail, &Delivery::headphones, &Delivery::phoneStream,
                 &Delivery::alarm, &Delivery::vibration, &Delivery::visual);
}

// The text fields of the delivery choices and their allowed values; "alarm" and "visual" are flags.
const QHash<QString, QStringList> &allowedChoices()
{
    static const QHash<QString, QStringList> choices{
        {QStringLiteral("playOn"), {QStringLiteral("everywhere"), QStringLiteral("phone"), QStringLiteral("computer")}},
        {QStringLiteral("headphones"), {QStringLiteral("any"), QStringLiteral("with"), QStringLiteral("without")}},
        {QStringLiteral("detail"), {QStringLiteral("brief"), QStringLiteral("full")}},
        {QStringLiteral("phoneStream"), {QStringLiteral("notification"), QStringLiteral("media")}},
        {QStringLiteral("vibration"),
         {QStringLiteral("standard"), QStringLiteral("none"), QStringLiteral("short"), QStringLiteral("long"),
          QStringLiteral("heartbeat"), QStringLiteral("pulses")}},
        {QStringLiteral("alarm"), {QStringLiteral("true"), QStringLiteral("false")}},
        {QStringLiteral("visual"), {QStringLiteral("true"), QStringLiteral("false")}},
    };
    return choices;
}

// What a successful choice means for the delivery the server holds.
void applyChoice(Delivery &delivery, const QString &field, const QString &value)
{
    const bool flag = value == QLatin1String("true");
    if (field == QLatin1String("playOn"))
        delivery.playOn = OpenEnum<PlayOn>::fromRaw(value);
    else if (field == QLatin1String("headphones"))
        delivery.headphones = OpenEnum<HeadphoneCondition>::fromRaw(value);
    else if (field == QLatin1String("detail"))
        delivery.detail = OpenEnum<AlertDetail>::fromRaw(value);
    else if (field == QLatin1String("phoneStream"))
        delivery.phoneStream = value;
    else if (field == QLatin1String("vibration"))
        delivery.vibration = value;
    else if (field == QLatin1String("alarm"))
        delivery.alarm = flag;
    else if (field == QLatin1String("visual"))
        delivery.visual = flag;
}

// Awaits a request: the text of its failure, or none when it went through.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> request)
{
    std::optional<QString> failure;
    try {
        co_await std::move(request);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    co_return failure;
}

} // namespace

// ---- the delivery queue of one watcher ----

void WatcherListController::queueDeliveryChange(const Monitor &monitor, std::function<void(Monitor::Rule::Delivery &)> apply,
                                                std::function<QCoro::Task<void>(ApiClient &, QString, Monitor::Rule::Delivery)> send,
                                                bool reloadAncillaryState)
{
    if (!m_deliveryQueues)
        m_deliveryQueues = std::make_shared<DeliveryQueues>();
    const QString id = monitor.rule.id;
    auto &queues = m_deliveryQueues->byRule;
    const bool running = queues.contains(id);
    DeliveryQueues::Queue &queue = queues[id];
    if (!running) {
        queue.base = monitor.rule.delivery;
        for (const Monitor &listed : m_app.session().monitors()) {
            if (listed.rule.id == id) {
                queue.base = listed.rule.delivery;
                break;
            }
        }
    }
    queue.pending.append(DeliveryQueues::Change{std::move(apply), std::move(send), reloadAncillaryState});
    if (!running)
        detach(sendDeliveryChanges(id), "app", "changing a watcher's delivery");
}

QCoro::Task<void> WatcherListController::sendDeliveryChanges(QString ruleId)
{
    const std::stop_token alive = m_tasks.token();
    const std::stop_token session = m_app.sessionScope().token();
    const std::shared_ptr<DeliveryQueues> queues = m_deliveryQueues;
    while (true) {
        auto queue = queues->byRule.find(ruleId);
        if (alive.stop_requested() || session.stop_requested() || queue == queues->byRule.end() || queue->pending.isEmpty()) {
            queues->byRule.remove(ruleId);
            co_return;
        }
        const DeliveryQueues::Change change = queue->pending.takeFirst();
        Monitor::Rule::Delivery next = queue->base;
        change.apply(next);

        const std::optional<QString> failure = co_await failureOf(change.send(m_app.api(), ruleId, next));
        if (alive.stop_requested())
            co_return;
        if (failure) {
            m_app.conversation().appendAppLine(*failure);
            continue;
        }
        queue = queues->byRule.find(ruleId);
        if (queue != queues->byRule.end())
            queue->base = next;
        co_await m_app.session().refreshMonitors(change.reloadAncillaryState, false);
    }
}

void WatcherListController::update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery)
{
    const Delivery from = monitor.rule.delivery;
    queueDeliveryChange(
        monitor, [from, delivery](Delivery &held) { carryAllChanges(held, from, delivery); },
        [](ApiClient &api, QString id, Delivery next) { return api.updateDelivery(std::move(id), std::move(next)); }, true);
}

void WatcherListController::setAlertVolume(const Monitor &monitor, double volume)
{
    if (!std::isfinite(volume) || volume < 0 || volume > 1)
        return;
    queueDeliveryChange(
        monitor, [volume](Delivery &held) { held.volume = volume; },
        [volume](ApiClient &api, QString id, Delivery) { return api.updateAlertVolume(std::move(id), volume); }, false);
}

void WatcherListController::setAlertDuration(const Monitor &monitor, qint64 milliseconds)
{
    if (milliseconds < 0 || milliseconds > 600000)
        return;
    queueDeliveryChange(
        monitor, [milliseconds](Delivery &held) { held.durationMs = milliseconds; },
        [milliseconds](ApiClient &api, QString id, Delivery) { return api.updateAlertDuration(std::move(id), milliseconds); },
        false);
}

void WatcherListController::setChoice(const Monitor &monitor, const QString &field, const QString &value)
{
    const auto allowed = allowedChoices().constFind(field);
    if (allowed == allowedChoices().constEnd() || !allowed->contains(value))
        return;
    const bool flag = field == QLatin1String("alarm") || field == QLatin1String("visual");
    queueDeliveryChange(
        monitor, [field, value](Delivery &held) { applyChoice(held, field, value); },
        [field, value, flag](ApiClient &api, QString id, Delivery) {
            return flag ? api.updateDeliveryFlag(std::move(id), field, value == QLatin1String("true"))
                        : api.updateDeliveryChoice(std::move(id), field, value);
        },
        false);
}

// ---- sounds ----

QCoro::Task<void> WatcherListController::setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds)
{
    const std::stop_token alive = m_tasks.token();
    const QString id = monitor.rule.id;
    co_await m_app.api().setMonitorSound(id, soundKey, assetIds);
    if (alive.stop_requested())
        co_return;
    if (m_surfacePreferences.contains(id)) {
        QMap<QString, SurfacePreference> preferences = m_surfacePreferences;
        const SurfacePreference kept = preferences.value(id);
        preferences.insert(id, SurfacePreference{id, std::nullopt, kept.muted, std::nullopt, QStringList()});
        setSurfacePreferences(std::move(preferences));
    }
    co_await m_app.session().refreshMonitors(false, false);
}

void WatcherListController::setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets)
{
    const QString id = monitor.rule.id;
    QStringList assets;
    if (preserveAssets && m_surfacePreferences.contains(id))
        assets = m_surfacePreferences.value(id).assetList();
    const SurfacePreference preference{id, soundKey, muted, std::nullopt, assets};
    QMap<QString, SurfacePreference> preferences = m_surfacePreferences;
    preferences.insert(id, preference);
    setSurfacePreferences(std::move(preferences));
    detach(setLocalTask(monitor, preference), "app", "setting this computer's sound of a watcher");
}

QCoro::Task<void> WatcherListController::setLocalTask(Monitor monitor, SurfacePreference preference)
{
    const std::stop_token alive = m_tasks.token();
    const std::optional<QString> failure = co_await failureOf(m_app.api().setSurfacePreference(preference));
    if (alive.stop_requested())
        co_return;
    if (!failure) {
        if (!preference.muted)
            preview(monitor.rule.delivery, monitor.rule.name, monitor.rule.id);
        co_return;
    }
    m_app.conversation().appendAppLine(*failure);
    co_await m_app.session().refreshMonitors(true, false);
}

bool WatcherListController::isMutedHere(const Monitor &monitor) const
{
    const auto preference = m_surfacePreferences.constFind(monitor.rule.id);
    return preference != m_surfacePreferences.constEnd() && preference->muted;
}

// ---- pause, removal, the test alert ----

void WatcherListController::toggle(const Monitor &monitor)
{
    if (monitor.rule.active)
        m_app.overlay().dismiss(monitor.rule.id);
    detach(toggleTask(monitor), "app", "pausing or resuming a watcher");
}

QCoro::Task<void> WatcherListController::toggleTask(Monitor monitor)
{
    const std::stop_token alive = m_tasks.token();
    // A failure is not reported: the reload shows the true state either way.
    co_await failureOf(m_app.api().setListenerActive(monitor.rule.id, !monitor.rule.active));
    if (!alive.stop_requested())
        co_await m_app.session().refreshMonitors(true, false);
}

void WatcherListController::remove(const Monitor &monitor)
{
    detach(removeTask(monitor, m_app.sessionScope().token()), "app", "deleting a watcher");
}

QCoro::Task<void> WatcherListController::removeTask(Monitor monitor, std::stop_token session)
{
    const std::stop_token alive = m_tasks.token();
    const QString id = monitor.rule.id;
    const std::optional<QString> failure = co_await failureOf(m_app.api().deleteListener(id));
    if (alive.stop_requested())
        co_return;
    if (failure) {
        m_app.conversation().appendAppLine(*failure);
        co_return;
    }
    if (session.stop_requested())
        co_return;
    if (m_app.conversation().focused() && m_app.conversation().focused()->rule.id == id)
        m_app.conversation().focus(std::nullopt);
    m_app.conversation().forgetUndoableListener(id);
    co_await m_app.session().refreshMonitors(true, false);
}

void WatcherListController::sendTestEvent()
{
    detach(testEventTask(), "app", "asking for a test alert");
}

QCoro::Task<void> WatcherListController::testEventTask()
{
    const std::stop_token alive = m_tasks.token();
    const std::optional<QString> failure = co_await failureOf(m_app.api().sendTestEvent());
    if (!alive.stop_requested() && failure)
        m_app.conversation().appendAppLine(*failure);
}

// ---- previews ----

void WatcherListController::preview(const Monitor::Rule::Delivery &delivery, const QString &title,
                                    const std::optional<QString> &ruleID)
{
    std::optional<SurfacePreference> preference;
    if (ruleID && m_surfacePreferences.contains(*ruleID))
        preference = m_surfacePreferences.value(*ruleID);

    Alert alert = previewAlert(m_app.clock());
    alert.title = title;
    alert.body = tr("Testing that it works");
    alert.soundKey = preference && preference->soundKey ? *preference->soundKey : delivery.soundKey;
    if (preference)
        alert.audioAssetId = SoundLibrary::pick(preference->assetList());
    if (!alert.audioAssetId && (!preference || !preference->soundKey))
        alert.audioAssetId = SoundLibrary::pick(delivery.audioAssetIds.value_or(QStringList()));
    alert.urgency = delivery.urgency;
    alert.level = delivery.level;
    alert.style = delivery.style;
    alert.colors = delivery.colors;
    const qint64 duration = delivery.durationMs.value_or(Presentation::preset(delivery.level.value_or(levelFor(delivery.urgency))).durationMs);
    alert.durationMs = std::clamp<qint64>(duration, 3000, 8000);
    alert.volume = delivery.volume;
    alert.soundMuted = preference ? preference->muted : false;
    m_app.intake().showPreview(alert);
}

void WatcherListController::preview(SoundKey sound)
{
    Alert alert = previewAlert(m_app.clock());
    alert.title = QStringLiteral("Tollbeck");
    alert.body = tr("Testing that it works · %1").arg(label(sound));
    alert.soundKey = sound;
    alert.level.reset();
    alert.style.reset();
    m_app.intake().showPreview(alert);
}

void WatcherListController::preview(Style style)
{
    Alert alert = previewAlert(m_app.clock());
    alert.title = title(style);
    alert.body = tr("Animation preview");
    alert.soundKey = SoundKey::woodTick;
    alert.level.reset();
    alert.style = style;
    alert.durationMs = 3200;
    m_app.intake().showPreview(alert);
}

void WatcherListController::preview(Level level)
{
    Alert alert = previewAlert(m_app.clock());
    QString name = rawValue(level);
    name[0] = name.at(0).toUpper();
    alert.title = name;
    alert.body = meaning(level);
    alert.soundKey = SoundKey::softChime;
    alert.level = level;
    alert.style.reset();
    alert.durationMs = 3200;
    m_app.intake().showPreview(alert);
}
