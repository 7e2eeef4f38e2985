#pragma once

#include "readers/AddressMonitor.h"
#include "readers/OpenPage.h"
#include "platform/Tasks.h"
#include "sitevisits/EngineTask.h"
#include "sitevisits/LineIdentity.h"
#include "sitevisits/PageContent.h"
#include "sitevisits/SiteVisitRecord.h"
#include "sitevisits/SiteVisitStorage.h"
#include "sitevisits/SiteVisitsService.h"
#include "sitevisits/SleepGuard.h"
#include "sitevisits/VisualReading.h"

#include <QCoroTask>
#include <QPointer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <limits>
#include <map>
#include <optional>

class Clock;
class PageIndex;

// The one store of the watchers that run on this computer, for the selected account, on the main thread.
// Every change is made in memory at once and then written, whole, as the account's document; writes run
// in the background, one at a time, the latest document of each account winning, and one that fails is
// retried while the change stays in memory. The observation engine is the other half of this class
// (ObservationEngine.cpp, SiteVisitPass.cpp, Presence.cpp, Evaluation.cpp, ContentWatching.cpp): every
// 0.2 s a pass takes the pages open on this computer and hands each active watcher what falls under it.
class SiteVisitCenter : public SiteVisitsService
{
    Q_OBJECT
public:
    // What the engine reads the world through. Left at their defaults, the real readers of this computer.
    struct Observation
    {
        // Start the poll and visual loops and the quit-time flush.
        bool poll = false;
        // When set, the pages of every pass (collected off the main thread) instead of the address monitor.
        std::function<QList<OpenPage>()> pages;
        // Otherwise one scan of the open pages (none: they cannot be read), handing each change found while
        // it reads to its argument as it comes; none: the address monitor.
        using Scan = std::function<QCoro::Task<std::optional<AddressMonitor::Snapshot>>(
            std::function<void(const AddressMonitor::Snapshot &)>)>;
        Scan scan;
        // Reads one page's text; called off the main thread.
        std::function<Reading(const OpenPage &)> readContent;
        // Keeps the computer awake while a watcher is active; none: the desktop's inhibitor.
        std::unique_ptr<SleepInhibitor> sleepInhibitor;
    };

    SiteVisitCenter(SiteVisitStorage storage, Clock &clock, QObject *parent = nullptr);
    SiteVisitCenter(SiteVisitStorage storage, Clock &clock, Observation observation, QObject *parent = nullptr);
    ~SiteVisitCenter() override;

    // ---- callbacks the app model sets; a reader left unset reads nothing ----
    // Whether this program may read other applications; unset, it may.
    std::function<bool()> isPermitted;
    // What the user should do while reading is not permitted.
    std::function<QString()> permissionText;
    // The browsers on screen that keep their pages to themselves, by name ("Chromium"), as last found; the
    // watchers that could have pages in them say what to do about it (the text for those browsers) while
    // the engine goes on reading everything else.
    std::function<QStringList()> hiddenBrowsers;
    std::function<QString(const QStringList &browsers)> hiddenBrowsersText;
    // Asks for the permissions that image watching needs.
    std::function<void()> requestVisualPermission = [] {};
    // While true, a watcher that needs a local rule and has none is not judged.
    bool requiresLocalRule = false;
    void setRequiresLocalRule(bool required) override { requiresLocalRule = required; }
    // The judge of a subject watcher: request, candidate addresses, previous addresses, the watcher's start,
    // the previous reading's time, this reading's time → the matching candidates. May throw
    // BrowserObservation::Unavailable or BrowserObservation::RuleRequired.
    using SemanticMatches = std::function<QCoro::Task<QStringList>(SiteVisitRequest, QStringList, std::optional<QStringList>,
                                                                   double, std::optional<double>, double)>;
    SemanticMatches semanticMatches;
    // The judge of a content watcher: request, current source, previous source, the watcher's start, the
    // previous state's time, now → the ids of the matching items of the current source.
    using SemanticContentMatches = std::function<QCoro::Task<QStringList>(SiteVisitRequest, QString, std::optional<QString>,
                                                                          double, std::optional<double>, double)>;
    SemanticContentMatches semanticContentMatches;
    // Windows of the named applications (of all when the flag is set); called off the main thread.
    std::function<QList<OpenPage>(const QStringList &, bool)> appWindows;
    // Notification pseudo-pages for applications, hosts, browsers and the all-applications flag.
    std::function<QList<OpenPage>(const QStringList &, const QStringList &, const QSet<QString> &, bool)> notificationPages;
    // The open kept pages, each with its text captured.
    std::function<QList<OpenPage>()> keptPages;
    // One image reading of a page (the whole page when the flag is set).
    std::function<QCoro::Task<VisualReading>(OpenPage, bool)> readVisualContent;
    // The desktop identifier of the application in front, if any.
    std::function<std::optional<QString>()> visualBrowser;
    // Loads the image classifier; started once, when the first image watcher is active.
    std::function<QCoro::Task<void>()> prepareVisuals;
    // The pages of the application in front, read at once; called off the main thread.
    std::function<QList<OpenPage>()> foregroundPages;
    // Open to replacement: the locked-screen reloads of watched browser tabs.
    double lockedRefreshInterval = 60;
    std::function<bool()> screenLocked;
    std::function<void(const OpenPage &)> reloadPage;

    // ---- the engine ----
    // One pass: retries storage, flushes page contents changed 10 s ago or more, then (unless storage has
    // an error or reading other applications is not permitted) takes the open pages — `pages` when given,
    // else the pages callback, else one scan — and accepts them. With `waitForEvaluations`, returns only
    // once the evaluation tasks and then the content tasks running after acceptance have ended.
    QCoro::Task<void> check(std::optional<QList<OpenPage>> pages = std::nullopt, bool waitForEvaluations = false,
                            std::optional<QSet<QString>> verifiedAddresses = std::nullopt);
    const QList<OpenPage> &lastOpenPages() const { return m_lastOpenPages; }
    const QList<OpenPage> &lastAppWindows() const { return m_lastAppWindows; }
    std::optional<double> lastPassAt() const { return m_lastPassAt; }
    bool holdsSleep() const { return m_sleepGuard.isHolding(); }
    const AddressMonitor &addressMonitor() const { return *m_addressMonitor; }
    bool preparesVisuals() const { return m_visualPreparation; }
    // How many readings wait for the watcher's evaluation, and whether its evaluation task runs.
    qsizetype pendingReadings(const QUuid &id) const { return m_pendingReadings.value(id).size(); }
    bool evaluating(const QUuid &id) const { return m_evaluations.contains(id); }
    // How many entries the engine keeps in its memories of watchers and pages (for their bound).
    qsizetype engineMemory() const;

    // ---- state ----
    const QList<SiteVisitRecord> &storedRecords() const { return m_records; }
    QList<SiteVisitEvent> history() const override { return m_history; }
    const QHash<QUuid, QString> &statuses() const { return m_statuses; }
    std::optional<QString> storageError() const override { return m_storageError; }
    const std::optional<QString> &account() const { return m_account; }
    // The account's document was read (or none existed) or written: watchers may be created.
    bool storageReady() const override { return m_storageReady; }

    // ---- what the app model reads and sets (SiteVisitCenterRecords.cpp) ----
    // The records with their texts in the interface language.
    QList<Record> records() const override;
    std::optional<QString> status(const QUuid &id) const override;
    bool needsPageReading() const override;
    bool mirrorsServerRule(const QString &ruleId) const override;
    // Sets semanticMatches and semanticContentMatches over judges that go by what was read.
    void setJudges(AddressJudge addresses, ContentJudge content) override;
    void setPageSources(NotificationPages notifications, KeptPages kept) override;
    // Imports only through importRecordsFrom(), which waits for the other account's document.
    int importRecords(const QString &fromAccount) override;
    // The selected account has changes that are not written yet.
    bool unsaved() const { return m_pending.contains(m_account.value_or(QString())) && m_account; }

    // Switches to an account (or to none): first writes what the previous account has pending, then
    // reads the new account's document in the background. The same account again does nothing.
    void selectAccount(const std::optional<QString> &account) override;
    // Returns once the selected account's document has been read (or the read failed).
    QCoro::Task<void> loaded() override;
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
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce) override;
    // Replaces the definition (keeping sounds and duration the new one leaves out), resets the readings.
    void update(const QUuid &id, const SiteVisitRequest &request) override;
    void remove(const QUuid &id) override;
    // Links the watcher to a server rule (all absent unlinks it); the server now has its definition.
    void linkServer(const QUuid &id, const std::optional<QString> &ruleId, const std::optional<QString> &revision,
                    const std::optional<QString> &origin) override;
    // The server took `sent` (request and activity) for this watcher: links it like linkServer(), but
    // leaves it marked changed when it was edited while the server was being told (SiteVisitSync.cpp).
    void linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                  const SiteVisitRequest &sent, bool sentActive) override;
    // A server-side edit reaches this computer.
    void applyServer(const QUuid &id, const SiteVisitRequest &request, bool active, const QString &revision) override;
    // A server watcher meant for this computer that no record knows yet.
    std::optional<QUuid> adopt(const SiteVisitRequest &request, const QString &ruleId, const QString &revision,
                               const QString &origin, bool active) override;
    // Copies the watchers another account saved that the selected one lacks; how many were added.
    QCoro::Task<int> importRecordsFrom(QString fromAccount) override;
    // Sets each given value of the look and sound. A colour that is not "#" and six hexadecimal digits
    // refuses the whole change; the volume is kept within 0…1.
    void restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                 const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                 const std::optional<double> &volume) override;
    void setActive(const QUuid &id, bool active) override;
    // How many image alerts repeat while the content stays, kept within 0…100.
    void setAlertRepeats(const QUuid &id, std::optional<qint64> count) override;
    void setVisualScope(const QUuid &id, bool wholePage) override;
    // After an image alert of the watcher at `index`: one that alerts once is paused.
    void pauseIfDone(qsizetype index);

    // Stops the observation work of one watcher (the engine's tasks and memories).
    void cancelEvaluation(const QUuid &id);

    // One queued reading of a subject watcher.
    struct PendingReading
    {
        SiteVisitRequest request;
        QStringList addresses; // distinct, ascending
        double observedAt = 0;
        double observedUptime = 0;
    };

Q_SIGNALS:
    // A read or write of the document ended.
    void storageSettled();

private:
    struct LastMatch
    {
        QString view;
        double at = 0;
    };

    // ---- the engine's steps ----
    void startLoops();
    void flushOnQuit();
    static QCoro::Task<void> pollLoop(QPointer<SiteVisitCenter> self, std::stop_token token);
    static QCoro::Task<void> visualLoop(QPointer<SiteVisitCenter> self, std::stop_token token);
    QCoro::Task<void> scanAndAccept(std::optional<QString> account);
    QCoro::Task<void> accept(QList<OpenPage> pages, std::optional<QString> account, bool complete,
                             std::optional<QSet<QString>> verifiedAddresses);
    void markVerified(const QUuid &id);
    void markVerified(SiteVisitRecord &record);
    // Presence of plain visit watchers: the recent-pass flag, then one watcher's step.
    bool presenceStep(const PageIndex &visible);
    // `match` is the first page of the watcher's site in the pass, if any.
    void presenceOf(qsizetype index, const OpenPage *match, const QList<OpenPage> &pages, const QStringList &current, bool complete,
                    const std::optional<QSet<QString>> &verifiedAddresses, bool recentPass);
    void queueReading(const SiteVisitRecord &copy, const QStringList &current, bool complete,
                      const std::optional<QSet<QString>> &verifiedAddresses);
    void startEvaluation(const QUuid &id);
    static QCoro::Task<void> evaluationTask(QPointer<SiteVisitCenter> self, QUuid id, QUuid generation,
                                            std::optional<QString> account, std::stop_token token);
    QCoro::Task<bool> evaluate(PendingReading reading, QUuid id, std::optional<QString> account, std::stop_token token);
    // Content watching: starts or keeps the per-page content tasks of one content or image watcher.
    void observeContents(const SiteVisitRecord &watcher, const QList<OpenPage> &pages);
    // Visual sampling, every 0.25 s.
    void sampleVisualContent();
    // The steps of content watching (ContentWatching.cpp).
    struct ContentJob;
    struct Judging
    {
        SiteVisitRequest request;
        PageContentObservation observation;
        QString readingText; // as read, before any cut for the rule
        QString source;
        QString sourceIdentity;
        std::optional<PageContentState> previousState;
        std::optional<QString> previousSource;
        double readStart = 0;
        double judgedAt = 0;
    };
    double readInterval(const SiteVisitRecord &watcher, const OpenPage &page, const QString &pageID) const;
    bool reloading(const OpenPage &page);
    void startContentEvaluation(const SiteVisitRecord &watcher, const OpenPage &page, const QString &pageID,
                                const QSet<QString> &currentIDs);
    void updateContentStatus(const QUuid &id);
    void seeLines(const QStringList &keys, const QUuid &id, double at);
    bool speak(const QString &key, const QUuid &watcher, double at, double window);
    bool contentCurrent(const ContentJob &job, const std::stop_token &token, bool checkStorage = true) const;
    qsizetype liveRecord(const ContentJob &job) const;
    void finishContentTask(const ContentJob &job);
    static QCoro::Task<void> contentTask(QPointer<SiteVisitCenter> self, std::shared_ptr<const ContentJob> job,
                                         std::stop_token token);
    std::optional<Judging> compareReading(const ContentJob &job, const std::stop_token &token, const Reading &reading);
    void judged(const ContentJob &job, const std::stop_token &token, const Judging &judging, const QStringList &answer);
    void judgeFailed(const ContentJob &job, const std::stop_token &token, const Judging &judging, std::exception_ptr failure);
    void visualVerdict(const ContentJob &job, const std::stop_token &token, const VisualReading &reading);
    static QCoro::Task<void> foregroundRefresh(QPointer<SiteVisitCenter> self, QString bundle, quint64 generation,
                                               std::stop_token token);

    void save();
    void startRead();
    void applyReading(const SiteVisitStorage::Reading &reading);
    void adoptDocument(SiteVisitSavedState state);
    void widenLegacyVisualWatchers();
    void startWriting();
    void writeEnded(const QString &account, bool ok);
    // Page contents changed at `at`; written by the next save.
    void noteContentChange(double at);
    void scheduleRetry();
    // A watcher by its identifier, through an index of positions that is rebuilt when the list has moved.
    SiteVisitRecord *find(const QUuid &id);
    // A watcher's status; while a browser it could have pages in hides them, the text about that browser.
    void setStatus(const QUuid &id, const QString &text);
    // Notes the browsers that hide their pages now, for the statuses of the watchers they concern.
    void noteHiddenBrowsers(const QStringList &browsers);
    static QString watchingText(const SiteVisitRequest &request);
    static QCoro::Task<void> readAccount(QPointer<SiteVisitCenter> self, QString account, quint64 generation);
    static QCoro::Task<void> writePending(QPointer<SiteVisitCenter> self);

    SiteVisitStorage m_storage;
    Clock &m_clock;
    QList<SiteVisitRecord> m_records;
    QHash<QUuid, qsizetype> m_recordAt; // where find() last saw each watcher
    QList<SiteVisitEvent> m_history;
    QList<Json> m_unreadable;
    QList<Json> m_unreadableHistory;
    QHash<QUuid, QString> m_statuses;
    QHash<QUuid, QString> m_hiddenStatuses; // the status of each watcher whose pages a browser hides
    std::optional<QString> m_storageError;
    std::optional<QString> m_account;
    bool m_storageReady = false;
    bool m_visualWidened = false;
    bool m_textRulesChecked = false;
    // The first change of page contents that no document made since holds.
    std::optional<double> m_contentChangedAt;
    // Documents waiting to be written, by account: the newest of each.
    std::map<QString, QString> m_pending;
    bool m_reading = false;
    bool m_writing = false;
    quint64 m_readGeneration = 0;
    QTimer m_retry;

    // ---- the observation engine's state (main thread only) ----
    std::function<QList<OpenPage>()> m_pagesNow;
    std::function<Reading(const OpenPage &)> m_readContent;
    std::unique_ptr<AddressMonitor> m_addressMonitor;
    Observation::Scan m_scanPages;
    SleepGuard m_sleepGuard;
    TaskSlot m_pollTask;
    TaskSlot m_visualTask;
    TaskSlot m_foregroundRead;
    double m_foregroundReadAt = -std::numeric_limits<double>::infinity();
    bool m_visualPreparation = false;
    bool m_readingPages = false; // a pass is running
    std::optional<double> m_lastPassAt;
    QList<OpenPage> m_lastOpenPages;
    QList<OpenPage> m_lastAppWindows;
    QHash<QString, QString> m_pageHosts; // address text → its host, for the pass's page index
    QHash<QUuid, QString> m_seenIn;
    QHash<QUuid, double> m_inferenceRetryAt;
    QHash<QUuid, QList<PendingReading>> m_pendingReadings;
    QHash<QUuid, QStringList> m_lastSubmittedAddresses;
    QHash<QUuid, EngineTask::Handle> m_evaluations;
    QHash<QUuid, QUuid> m_evaluationGeneration;
    // Content watching, by watcher and page id.
    QHash<QUuid, QHash<QString, EngineTask::Handle>> m_contentTasks;
    QHash<QUuid, QHash<QString, QUuid>> m_contentGeneration;
    QHash<QUuid, QSet<QString>> m_initialContentPages;
    QHash<QUuid, QHash<QString, double>> m_contentReadAt;
    QHash<QUuid, QHash<QString, int>> m_quietReads;
    QHash<QUuid, double> m_visualSeenAt;
    QHash<QString, double> m_pageLoadedAt; // by page address
    LineIdentity::Speakers m_spokenFor;
    QHash<QUuid, QSet<QString>> m_readableContent;
    QHash<QUuid, QSet<QString>> m_unreadableContent;
    QHash<QUuid, QHash<QString, QString>> m_unavailableContent;
    QHash<QUuid, LastMatch> m_lastMatch;
    QHash<QUuid, LineIdentity::SeenLines> m_linesSeen;
    bool m_foregroundReading = false;
    QHash<QUuid, QHash<QString, VisualDetectionState>> m_visualStates; // the debounce counts that are not stored
};
