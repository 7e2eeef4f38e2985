// Alerts of the watchers that run on this computer: each match the engine hands over is logged, worded,
// checked against money another source has just told, reported to the server as an event of the
// watcher's rule, held to that rule's phone and headphone conditions, and shown on the band.

#include "app/AlertIntake.h"

#include "alerts/DeliveryDecision.h"
#include "alerts/OutputRoute.h"
#include "api/ApiClient.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "app/LocalAlert.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "platform/Tasks.h"
#include "sitevisits/SiteVisitRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace {

const QString nudity = QStringLiteral("nudity");

QString alertText(const SiteVisitOccurrence &occurrence)
{
    const SiteVisitRequest &request = occurrence.request;
    if (request.visualDetector == nudity)
        return occurrence.reason.value_or(QStringLiteral("\U0001F51E"));
    if (occurrence.reason)
        return *occurrence.reason;
    if (request.contains)
        return AlertIntake::tr("“%1” on this computer").arg(*request.contains);
    if (request.observation == QLatin1String("page_content"))
        return AlertIntake::tr("Matching content on this computer");
    return AlertIntake::tr("opened on this computer");
}

QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

QCoro::Task<void> reportDeviceEvent(QPointer<AppModel> model, QString ruleId, QDateTime occurredAt, QString title,
                                    QString message, QString dedupeKey)
{
    if (!model)
        co_return;
    try {
        co_await model->api().reportDeviceEvent(std::move(ruleId), std::move(occurredAt), std::move(title),
                                                 std::move(message), std::move(dedupeKey));
    } catch (const std::exception &) {
        // The server may miss one event of this computer; nothing retries it.
    }
}

} // namespace

void AlertIntake::siteVisitOccurred(const SiteVisitOccurrence &occurrence)
{
    const SiteVisitRequest &request = occurrence.request;
    const QString trace = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> monitorID =
        occurrence.monitorID ? std::optional<QString>(SiteVisitRecord::idText(*occurrence.monitorID)) : std::nullopt;
    m_app.diagnostics().record(QStringLiteral("matched"), monitorID, std::nullopt, trace);

    const QString text = alertText(occurrence);
    std::optional<QString> ruleId;
    if (occurrence.monitorID) {
        for (const SiteVisitsService::Record &record : m_app.siteVisits().records()) {
            if (record.id == *occurrence.monitorID) {
                ruleId = record.serverRuleId;
                break;
            }
        }
    }

    if (request.visualDetector != nudity) {
        const QStringList hosts = request.hosts();
        const std::optional<QString> place = MoneyEcho::place(hosts.isEmpty() ? std::nullopt : std::optional<QString>(hosts.first()));
        if (m_moneyEcho.isEcho(place, ruleId.value_or(occurrence.host()), text, m_app.clock().now()))
            return;
    }

    if (!occurrence.repeated && ruleId)
        detach(reportDeviceEvent(QPointer<AppModel>(&m_app), *ruleId, dateOf(occurrence.observedAt), occurrence.eventTitle(),
                                 text, trace),
               "app", "reporting an event of this computer");

    std::optional<Monitor::Rule> watcher;
    if (ruleId) {
        for (const Monitor &monitor : m_app.session().monitors()) {
            if (monitor.rule.id == *ruleId) {
                watcher = monitor.rule;
                break;
            }
        }
    }
    const DeliveryDecision decision =
        DeliveryDecision::decide(DeliveryDecision::Origin::thisComputer, watcher, nullptr, OutputRoute::headphones());
    if (decision.skip())
        return;
    const DeliveryDecision::Announcement &announcement = *decision.announcement();

    Alert alert = localAlert(m_app.clock());
    alert.id = trace;
    if (monitorID)
        alert.coalescing = QStringLiteral("watcher:") + *monitorID;
    alert.title = occurrence.host();
    alert.body = text;
    applyWatcherLook(alert, request.soundKey, request.audioAssetIds, request.color);
    alert.durationMs = request.durationMs.value_or(8000);
    alert.firedAt = dateOf(occurrence.observedAt);
    alert.volume = request.volume;
    alert.fullText = announcement.fullText;
    alert.alarm = announcement.alarm;
    alert.showsOnScreen = announcement.showsOnScreen;
    alert.observationUptime = occurrence.observedUptime;
    showPreview(alert);
}
