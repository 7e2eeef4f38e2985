#pragma once

#include "MemoryStorage.h"

#include "alerts/OverlayController.h"
#include "alerts/SoundPlayer.h"
#include "app/LocalAlert.h"
#include "platform/Clock.h"
#include "sitevisits/SiteVisitCenter.h"
#include "support/RunTask.h"

#include <QStringList>

// The engine on the real road: its own loops on the system clock, the sleep guard always granted, and each
// occurrence announced by a band with its sound on the session's display and null sink.
struct LiveEngine
{
    struct HeldInhibitor : SleepInhibitor
    {
        bool inhibit(const QString &) override { return true; }
        void release() override {}
    };

    static SiteVisitCenter::Observation polling()
    {
        SiteVisitCenter::Observation observation;
        observation.poll = true;
        observation.sleepInhibitor = std::make_unique<HeldInhibitor>();
        return observation;
    }

    LiveEngine()
    {
        center.selectAccount(QStringLiteral("live"));
        runTask(center.settled());
        overlay.onTelemetry = [this](const Alert &, const QString &stage) { stages.append(stage); };
        center.onVisit = [this](const SiteVisitOccurrence &occurrence) {
            visits.append(occurrence);
            Alert alert = localAlert(Clock::system());
            alert.id = newAlertIdentifier();
            alert.title = occurrence.reason.value_or(occurrence.host());
            alert.durationMs = 3000;
            overlay.show(alert);
        };
    }

    MemoryStorage memory;
    SiteVisitCenter center{memory.storage(), Clock::system(), polling()};
    OverlayController overlay{Clock::system()};
    // The overlay's telemetry stages, and the occurrences in order.
    QStringList stages;
    QList<SiteVisitOccurrence> visits;
};
