#pragma once

#include "api/Alert.h"
#include "api/Monitor.h"
#include "api/SurfacePreference.h"
#include "api/WatcherTone.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "platform/Tasks.h"
#include "ui/SoundTarget.h"
#include "ui/watchers/WatcherRow.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ApiClient;
class AppModel;
class SoundPlayer;

// The watcher list: every watcher of the account as one row, the changes of one server watcher, this
// computer's sound settings of the server watchers, and the sounds of every watcher as the sound
// library sees them.
class WatcherListController : public QObject
{
    Q_OBJECT
public:
    explicit WatcherListController(AppModel &app);
    ~WatcherListController() override;

    // Every watcher of the account as one row: private conversations, then this computer's watchers,
    // then the server's (a server watcher mirrored from this computer is listed once, as its row here).
    // Derived at most once per event-loop turn, however many of its inputs changed; rowsChanged() tells
    // when it differs. Rows keep their identifiers from one derivation to the next.
    const QList<WatcherRow> &rows();
    // The colour class of a status text of this computer's watchers.
    static WatcherTone tone(const std::optional<QString> &status, bool active);
    // The icon name of a server watcher's source.
    static QString symbol(const Monitor &monitor);
    // Escape: open inline editors of the rows close.
    void collapseEditors();

    // This computer's sound settings of the server watchers, by rule. The watcher refresh replaces them
    // with the server's list, sign-out clears them.
    const QMap<QString, SurfacePreference> &surfacePreferences() const { return m_surfacePreferences; }
    void setSurfacePreferences(QMap<QString, SurfacePreference> preferences);

    // Changes of one server watcher. Those that talk to the server start a task and return at once; a
    // failure appends one line with the error to the open conversation. Out-of-range values do nothing.
    void update(const Monitor &monitor, const Monitor::Rule::Delivery &delivery);
    void setAlertVolume(const Monitor &monitor, double volume);
    void setAlertDuration(const Monitor &monitor, qint64 milliseconds);
    void setChoice(const Monitor &monitor, const QString &field, const QString &value);
    // The watcher's own sound on every device; throws what the server answered.
    QCoro::Task<void> setMonitorSound(Monitor monitor, SoundKey soundKey, QStringList assetIds);
    // This computer's sound override of a server watcher.
    void setLocal(const Monitor &monitor, std::optional<SoundKey> soundKey, bool muted, bool preserveAssets);
    bool isMutedHere(const Monitor &monitor) const;
    // Pauses an active watcher (its alerts leave the band at once) or resumes a paused one.
    void toggle(const Monitor &monitor);
    void remove(const Monitor &monitor);
    // Asks the server for a test alert to the account.
    void sendTestEvent();
    // Plays a delivery, or one look setting, as a preview alert on this computer.
    void preview(const Monitor::Rule::Delivery &delivery, const QString &title, const std::optional<QString> &ruleID);
    void preview(SoundKey sound);
    void preview(Style style);
    void preview(Level level);

    // Every watcher as the sound library sees it: server watchers, this computer's, private conversations.
    QList<SoundTarget> soundTargets() const;
    // Stores a selection where that kind of watcher keeps it; throws when it could not.
    QCoro::Task<void> saveSounds(QString targetID, MonitorSoundSelection selection);
    // Plays a selection as a preview.
    void testSounds(const MonitorSoundSelection &selection);
    // The player of sound previews in the watcher list.
    SoundPlayer &soundAudition() { return *m_soundAudition; }

Q_SIGNALS:
    // The list differs from what rows() gave last.
    void rowsChanged();
    void surfacePreferencesChanged();
    // Open inline editors of the rows close.
    void collapseEditorsRequested();

private:
    struct RowCache;
    struct DeliveryQueues;
    void inputsChanged();
    void deriveRows();
    WatcherRow serverRow(const Monitor &monitor);
    WatcherRow localRow(const SiteVisitsService::Record &record);
    WatcherRow privateChatRow(const PrivateChatsService::Record &record);
    QCoro::Task<void> sendDeliveryChanges(QString ruleId);
    void queueDeliveryChange(const Monitor &monitor, std::function<void(Monitor::Rule::Delivery &)> apply,
                             std::function<QCoro::Task<void>(ApiClient &, QString, Monitor::Rule::Delivery)> send,
                             bool reloadAncillaryState);
    QCoro::Task<void> setLocalTask(Monitor monitor, SurfacePreference preference);
    QCoro::Task<void> toggleTask(Monitor monitor);
    QCoro::Task<void> removeTask(Monitor monitor, std::stop_token session);
    QCoro::Task<void> testEventTask();

    AppModel &m_app;
    QMap<QString, SurfacePreference> m_surfacePreferences;
    std::unique_ptr<SoundPlayer> m_soundAudition;
    QList<WatcherRow> m_rows;
    bool m_rowsDirty = true;
    bool m_rowsScheduled = false;
    std::shared_ptr<RowCache> m_rowCache;
    std::shared_ptr<DeliveryQueues> m_deliveryQueues;
    // The changes sent to the server, side by side; stopped when the controller goes.
    TaskScope m_tasks;
};
