#pragma once

#include "api/Monitor.h"
#include "api/XObserverResult.h"
#include "companions/XObserversService.h"
#include "platform/Job.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stop_token>

class AppModel;
struct SiteVisitRequest;

// The mirror of this computer's watchers on the server, kept in step after each reload of the watcher
// list; the reports of the X observers; and the judges that apply the local rule of a watcher of this
// computer to what was read.
class DeviceWatcherSync : public QObject
{
    Q_OBJECT
public:
    // The server rules whose deletion is still owed are kept under this key followed by the account:
    // those of removed watchers of this computer, and kept-page watchers left without their session.
    static inline const QString deletedDeviceWatchersKeyPrefix = QStringLiteral("hkw.deviceWatchers.deleted.");

    explicit DeviceWatcherSync(AppModel &app);

    // The account whose watchers are synchronised; none while signed out (nothing is synchronised).
    const std::optional<QString> &account() const { return m_deviceSyncAccount; }
    void setAccount(std::optional<QString> account) { m_deviceSyncAccount = std::move(account); }
    // A synchronisation pass is running.
    bool running() const { return m_deviceSyncRunning; }
    // Links made and deletions owed so far; a listing asked for now is told apart from later ones by it.
    quint64 linkCount() const { return m_linkCount; }

    // Schedules a synchronisation pass over a listing (replayed after the running one); `listedAt` is the
    // link count when the listing was asked for.
    void syncDeviceWatchers(const QList<Monitor> &monitors, quint64 listedAt);
    // Removes a watcher of this computer and deletes its server rule (owed until the server confirms);
    // returns at once.
    void removeSiteVisit(const QUuid &id);
    // Sends the watchers of this computer changed here: reloads the watcher list, whose synchronisation
    // pass sends them; returns at once.
    void saveSiteVisitChanges();
    // Remembers, across restarts, that a server rule is owed a deletion.
    void oweDeletion(const QString &ruleId);
    // Deletes a rule whose deletion is owed; the debt is forgotten once the server confirms.
    static QCoro::Task<void> settleOwedDeletion(QPointer<DeviceWatcherSync> self, QString ruleId);

    // ---- X reply counts ----
    // What the X observers call with each reading or failure: it posts the outcome as the rule's
    // observer report and reloads the watchers. It answers true when the server took the report, false
    // otherwise (also once the model is gone, then without sending); the observer backs off on false.
    // It holds the model weakly.
    XObserversService::Report xObserverReport();
    // Hands the current watcher list and the report to the X observers.
    void reconcileXObservers();

    // ---- the local-rule judges of this computer's watchers ----
    // The addresses of a reading that the watcher's rule announces: all of them for a watcher with
    // neither a phrase nor a rule, else those that match and were not in the previous reading. The
    // content judge gives the "id" texts of the items that newly match. Both fail with CancelledError
    // once the model is gone, BrowserObservation::RuleRequired without a rule, and the rule's own errors.
    static QCoro::Task<QStringList> judgeAddresses(QPointer<DeviceWatcherSync> model, SiteVisitRequest request,
                                                   QStringList current, std::optional<QStringList> previous);
    static QCoro::Task<QStringList> judgeContent(QPointer<DeviceWatcherSync> model, SiteVisitRequest request,
                                                 QString current, std::optional<QString> previous);

private:
    void deviceSyncFinished();
    QCoro::Task<void> reconcileDeviceWatchers(QList<Monitor> monitors, std::stop_token token, std::stop_token session,
                                              quint64 listedAt);
    QCoro::Task<void> deleteRemovedRule(QString ruleId, std::stop_token token);
    QSet<QString> deletedDeviceWatchers() const;
    void setDeletedDeviceWatchers(const QSet<QString> &ids);
    void forgetOwedDeletion(const QString &ruleId);
    QCoro::Task<bool> reportXObservation(XObserverResult result);

    AppModel &m_app;
    std::optional<QString> m_deviceSyncAccount;
    bool m_deviceSyncRunning = false;
    // One synchronisation pass; a listing that arrives meanwhile waits for it and is dropped when the
    // session of the pass has ended.
    Job<void> m_deviceSync;
    std::stop_token m_deviceSyncSession;
    std::optional<QList<Monitor>> m_deviceSyncAgain;
    quint64 m_deviceSyncAgainListedAt = 0;
    // Links made and deletions owed by the synchronisation, counted, and the count at each watcher's
    // latest link and at each deletion owed in this run: a listing asked for before either cannot tell
    // that the rule is gone.
    quint64 m_linkCount = 0;
    QHash<QUuid, quint64> m_linkedAt;
    QHash<QString, quint64> m_owedAt;
    // Rules of watchers removed here lately, by when (wall-clock seconds): not adopted again meanwhile.
    QHash<QString, double> m_recentlyDeleted;
    // Deletions of removed watchers' rules and the X observers' reports, side by side; they go on
    // across sign-outs.
    TaskScope m_tasks;
};
