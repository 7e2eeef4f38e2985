#pragma once

#include "platform/Json.h"
#include "ui/watchers/WatcherListModel.h"

#include <QStringList>

// A watcher list the views can be drawn and driven on: plain fields, and each operation called written
// into `calls` ("setChoice r1 playOn computer", ...).
class FakeWatcherList : public WatcherListModel
{
public:
    QList<WatcherRow> rows;
    Counts numbers;
    std::optional<QString> warning;
    bool retrying = false;
    StripeBacking stripe = StripeBacking::solid;
    QMap<QString, SurfacePreference> here;
    bool soundFails = false;
    QStringList calls;

    QList<WatcherRow> watcherRows() override { return rows; }
    Counts counts() const override { return numbers; }
    std::optional<QString> storageWarning() const override { return warning; }
    bool isRetryingSavedAccess() const override { return retrying; }
    void retrySavedAccess() override { calls << QStringLiteral("retrySavedAccess"); }
    StripeBacking backing() const override { return stripe; }
    std::optional<SurfacePreference> surfacePreference(const QString &ruleId) const override
    {
        return here.contains(ruleId) ? std::optional<SurfacePreference>(here.value(ruleId)) : std::nullopt;
    }
    bool isMutedHere(const Monitor &monitor) const override { return here.value(monitor.rule.id).muted; }
    QCoro::Task<void> setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds) override
    {
        calls << QStringLiteral("setMonitorSound %1 %2 [%3]").arg(monitor.rule.id, rawValue(soundKey), assetIds.join(QLatin1Char(',')));
        if (soundFails)
            throw std::runtime_error("refused");
        co_return;
    }
    void update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery) override
    {
        calls << QStringLiteral("update %1 level=%2 style=%3")
                     .arg(monitor.rule.id, delivery.level ? rawValue(*delivery.level) : QStringLiteral("-"),
                          delivery.style ? rawValue(*delivery.style) : QStringLiteral("-"));
    }
    void setAlertDuration(const Monitor &monitor, qint64 milliseconds) override
    {
        calls << QStringLiteral("setAlertDuration %1 %2").arg(monitor.rule.id).arg(milliseconds);
    }
    void setAlertVolume(const Monitor &monitor, double volume) override
    {
        calls << QStringLiteral("setAlertVolume %1 %2").arg(monitor.rule.id).arg(volume);
    }
    void setChoice(const Monitor &monitor, const QString &field, const QString &value) override
    {
        calls << QStringLiteral("setChoice %1 %2 %3").arg(monitor.rule.id, field, value);
    }
    void setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets) override
    {
        calls << QStringLiteral("setLocal %1 %2 muted=%3 preserve=%4")
                     .arg(monitor.rule.id, soundKey ? rawValue(*soundKey) : QStringLiteral("-"))
                     .arg(int(muted))
                     .arg(int(preserveAssets));
    }
    void preview(const Monitor::Rule::Delivery &delivery, const QString &title, const std::optional<QString> &ruleID) override
    {
        calls << QStringLiteral("preview %1 %2 sound=%3 rule=%4")
                     .arg(title, delivery.level ? rawValue(*delivery.level) : QStringLiteral("-"), rawValue(delivery.soundKey),
                          ruleID.value_or(QStringLiteral("-")));
    }

    void collapse() { Q_EMIT collapseEditors(); }
    void announce() { Q_EMIT changed(); }
};
