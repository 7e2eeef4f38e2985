#pragma once

#include "readers/OpenPage.h"
#include "sitevisits/SiteVisitRecord.h"
#include "sitevisits/SiteVisitStorage.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

class Clock;

// The one store of the watchers that run on this computer, for the selected account, on the main thread.
// Every change is made in memory at once and then written, whole, as the account's document; writes run
// in the background, one at a time, the latest document of each account winning, and one that fails is
// retried while the change stays in memory. The observation engine is the other half of this class.
class SiteVisitCenter : public QObject
{
    Q_OBJECT
public:
    SiteVisitCenter(SiteVisitStorage storage, Clock &clock, QObject *parent = nullptr);
    ~SiteVisitCenter() override;

    // ---- callbacks the app model sets ----
    // Each detected visit or content match, on the main thread; the caller waits for nothing it does.
    std::function<void(const SiteVisitOccurrence &)> onVisit;
    // The local-rule judges: the addresses of a reading (and of the previous one) that the watcher's rule
    // announces, and the item identifiers of a page's content document; the three times are the reading's.
    std::function<QCoro::Task<QStringList>(SiteVisitRequest request, QStringList addresses, std::optional<QStringList> previous,
                                           double observedAt, std::optional<double> previousAt, double now)>
        semanticMatches;
    std::function<QCoro::Task<QStringList>(SiteVisitRequest request, QString document, std::optional<QString> previous,
                                           double observedAt, std::optional<double> previousAt, double now)>
        semanticContentMatches;
    // Notification banners as pages (applications, hosts, browsers, all applications), and kept pages.
    std::function<QList<OpenPage>(const QStringList &, const QStringList &, const QSet<QString> &, bool)> notificationPages =
        [](const QStringList &, const QStringList &, const QSet<QString> &, bool) { return QList<OpenPage>(); };
    std::function<QList<OpenPage>()> keptPages = [] { return QList<OpenPage>(); };
    // A watcher was created with announcement, or adopted active: play its creation preview.
    std::function<void(const SiteVisitRequest &)> onActivationTest;
    // A diagnostics code of the engine: code, watcher identifier, count.
    std::function<void(const QString &, const std::optional<QString> &, std::optional<qint64>)> onDiagnostic;
    // Whether this program may read other applications.
    std::function<bool()> isPermitted = [] { return true; };
    // Asks for the permissions that image watching needs.
    std::function<void()> requestVisualPermission = [] {};
    // While true, a watcher that needs a local rule and has none is not judged.
    bool requiresLocalRule = false;

    // ---- state ----
    const QList<SiteVisitRecord> &records() const { return m_records; }
    const QList<SiteVisitEvent> &history() const { return m_history; }
    const QHash<QUuid, QString> &statuses() const { return m_statuses; }
    const std::optional<QString> &storageError() const { return m_storageError; }
    const std::optional<QString> &account() const { return m_account; }
    // The account's document was read (or none existed) or written: watchers may be created.
    bool storageReady() const { return m_storageReady; }
    // The selected account has changes that are not written yet.
    bool unsaved() const { return m_pending.contains(m_account.value_or(QString())) && m_account; }

    // Switches to an account (or to none): first writes what the previous account has pending, then
    // reads the new account's document in the background. The same account again does nothing.
    void selectAccount(const std::optional<QString> &account);
    // Returns once the selected account's document has been read (or the read failed).
    QCoro::Task<void> loaded();
    // Returns once no read or write is running or waiting to run (or the last one failed).
    QCoro::Task<void> settled();
    // Reads again after a failed read, and writes again what is pending; also run by a timer while there
    // is something to retry.
    void retryStorage();
    // Writes the document if page contents changed since the last write and storage is ready.
    void saveChangedContent();
    // The observation engine changed stored page contents.
    void markContentChanged();

    // ---- operations on single watchers; each change is saved ----
    // Adds a watcher, or returns the one with the same condition (resuming it when paused). None when no
    // account is selected, storage is not ready, the request is not supported, or storage has an error.
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce);
    // Replaces the definition (keeping sounds and duration the new one leaves out), resets the readings.
    void update(const QUuid &id, const SiteVisitRequest &request);
    void remove(const QUuid &id);
    // Links the watcher to a server rule (all absent unlinks it); the server now has its definition.
    void linkServer(const QUuid &id, const std::optional<QString> &ruleId, const std::optional<QString> &revision,
                    const std::optional<QString> &origin);
    // The server took `sent` (request and activity) for this watcher: links it like linkServer(), but
    // leaves it marked changed when it was edited while the server was being told (SiteVisitSync.cpp).
    void linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                  const SiteVisitRequest &sent, bool sentActive);
    // A server-side edit reaches this computer.
    void applyServer(const QUuid &id, const SiteVisitRequest &request, bool active, const QString &revision);
    // A server watcher meant for this computer that no record knows yet.
    std::optional<QUuid> adopt(const SiteVisitRequest &request, const QString &ruleId, const QString &revision,
                               const QString &origin, bool active);
    // Copies the watchers another account saved that the selected one lacks; how many were added.
    QCoro::Task<int> importRecords(QString fromAccount);
    // Sets each given value of the look and sound. A colour that is not "#" and six hexadecimal digits
    // refuses the whole change; the volume is kept within 0…1.
    void restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                 const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                 const std::optional<double> &volume);
    void setActive(const QUuid &id, bool active);
    // How many image alerts repeat while the content stays, kept within 0…100.
    void setAlertRepeats(const QUuid &id, std::optional<qint64> count);
    void setVisualScope(const QUuid &id, bool wholePage);
    // After an image alert of the watcher at `index`: one that alerts once is paused.
    void pauseIfDone(qsizetype index);

    // Stops the observation work of one watcher (the engine's tasks and memories).
    void cancelEvaluation(const QUuid &id);

Q_SIGNALS:
    // Records, history, statuses or the storage state changed.
    void changed();
    // A read or write of the document ended.
    void storageSettled();

private:
    void save();
    void startRead();
    void applyReading(const SiteVisitStorage::Reading &reading);
    void adoptDocument(SiteVisitSavedState state);
    void widenLegacyVisualWatchers();
    void startWriting();
    void writeEnded(const QString &account, bool ok);
    void scheduleRetry();
    SiteVisitRecord *find(const QUuid &id);
    void setStatus(const QUuid &id, const QString &text);
    static QCoro::Task<void> readAccount(QPointer<SiteVisitCenter> self, QString account, quint64 generation);
    static QCoro::Task<void> writePending(QPointer<SiteVisitCenter> self);

    SiteVisitStorage m_storage;
    Clock &m_clock;
    QList<SiteVisitRecord> m_records;
    QList<SiteVisitEvent> m_history;
    QList<Json> m_unreadable;
    QHash<QUuid, QString> m_statuses;
    std::optional<QString> m_storageError;
    std::optional<QString> m_account;
    bool m_storageReady = false;
    bool m_visualWidened = false;
    bool m_textRulesChecked = false;
    std::optional<double> m_contentChangedAt;
    // Documents waiting to be written, by account: the newest of each.
    std::map<QString, QString> m_pending;
    bool m_reading = false;
    bool m_writing = false;
    quint64 m_readGeneration = 0;
    QTimer m_retry;
};
