// The stages an alert passes on its way to the screen: a diagnostics entry for each, a timing line in
// the log, and for alerts from the server a receipt posted to the server. Receipts are never retried.

#include "app/AlertIntake.h"

#include "api/ApiClient.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"
#include "platform/Tasks.h"

#include <QCoroTimer>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 dayMs = 86'400'000;
constexpr int maxReceiptsInFlight = 32;

// Milliseconds from `since` to `now` (uptime seconds), truncated.
qint64 millisecondsBetween(double since, double now)
{
    const double ms = std::trunc((now - since) * 1000.0);
    if (!(ms > 0))
        return 0;
    return ms >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(ms);
}

qint64 clampedMs(double since, double now)
{
    return std::clamp<qint64>(millisecondsBetween(since, now), 0, dayMs);
}

bool isUuidText(const QString &text)
{
    // The 8-4-4-4-12 form, no braces, either letter case.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

} // namespace

void AlertIntake::setTelemetryInFlight(int value)
{
    assignAndNotify(this, m_telemetryInFlight, value, &AlertIntake::telemetryInFlightChanged);
}

void AlertIntake::reportTelemetry(const Alert &alert, const QString &stage)
{
    const std::optional<double> start = alert.observationUptime ? alert.observationUptime : alert.receivedUptime;
    std::optional<qint64> diagnosticMs;
    if (start)
        diagnosticMs = clampedMs(*start, m_app.clock().uptime());
    std::optional<QString> soundID;
    if (stage.startsWith(QStringLiteral("audio_")))
        soundID = alert.audioAssetId.value_or(rawValue(alert.soundKey));
    m_app.diagnostics().record(stage, alert.ruleId, std::nullopt, alert.id, soundID, diagnosticMs);

    if (stage == QStringLiteral("audio_fallback"))
        return;
    if (alert.observationUptime) {
        HKW_LOG("app") << QStringLiteral("Local observation alert: id=%1 stage=%2 captureToStageMs=%3")
                              .arg(alert.id, stage)
                              .arg(millisecondsBetween(*alert.observationUptime, m_app.clock().uptime()));
    }
    if (!alert.receivedUptime)
        return;
    if (!isUuidText(alert.id))
        return;

    const qint64 elapsedMs = clampedMs(*alert.receivedUptime, m_app.clock().uptime());
    HKW_LOG("app") << QStringLiteral("Alert telemetry: id=%1 stage=%2 elapsedMs=%3").arg(alert.id, stage).arg(elapsedMs);
    if (m_telemetryInFlight >= maxReceiptsInFlight) {
        HKW_ERROR("app") << "Alert telemetry upload queue full";
        return;
    }
    setTelemetryInFlight(m_telemetryInFlight + 1);
    detach(uploadReceipt(alert.id, stage, elapsedMs, m_app.sessionScope().token()), "app", "uploading an alert receipt");
}

QCoro::Task<void> AlertIntake::uploadReceipt(QString alertId, QString stage, qint64 elapsedMs, std::stop_token session)
{
    const std::stop_token alive = m_tasks.token();
    // The upload begins on a later turn of the event loop, as a task of its own.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.stop_requested())
        co_return;
    if (session.stop_requested()) {
        setTelemetryInFlight(m_telemetryInFlight - 1);
        co_return;
    }
    bool failed = false;
    try {
        co_await m_app.api().reportAlertReceipt(std::move(alertId), std::move(stage), elapsedMs);
    } catch (const std::exception &) {
        failed = true;
    }
    if (alive.stop_requested())
        co_return;
    if (failed)
        HKW_ERROR("app") << "Alert telemetry upload failed; local timing retained";
    setTelemetryInFlight(m_telemetryInFlight - 1);
}
