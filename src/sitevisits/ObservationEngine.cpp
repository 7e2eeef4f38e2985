// The observation engine's construction and loops: the poll loop that runs a pass every 0.2 s while a
// watcher is active and keeps the computer awake meanwhile, the visual loop, the pass itself, the flush
// at quit, and the reset of one watcher's engine state.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ScreenSession.h"
#include "readers/BrowserScripting.h"
#include "readers/NativePageObserver.h"
#include "readers/ReadingAdvice.h"
#include "sitevisits/ContentDecisions.h"
#include "sitevisits/SiteVisitMatching.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QEventLoop>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace {

constexpr double pollPeriod = 0.2;
constexpr double visualPeriod = 0.25;
constexpr double contentFlushAge = 10.0;
constexpr int quitFlushMs = 5000;

// The snapshots of one scan as they come, and whether its final one has come.
struct ScanStream
{
    QList<AddressMonitor::Snapshot> pending;
    bool ended = false;
    std::optional<QPromise<void>> waiting; // fulfilled when something arrives

    void arrived()
    {
        if (waiting) {
            waiting->finish();
            waiting.reset();
        }
    }
    QFuture<void> next()
    {
        waiting.emplace();
        waiting->start();
        return waiting->future();
    }
};

QCoro::Task<void> collectScan(QCoro::Task<std::optional<AddressMonitor::Snapshot>> scanning, std::shared_ptr<ScanStream> stream)
{
    const std::optional<AddressMonitor::Snapshot> last = co_await std::move(scanning);
    if (last)
        stream->pending.append(*last);
    stream->ended = true;
    stream->arrived();
}

// Waits without ticking until the watchers change; false when the loop was stopped instead.
QCoro::Task<bool> untilChanged(SiteVisitCenter *center, std::stop_token token)
{
    if (token.stop_requested())
        co_return false;
    QPromise<void> promise;
    promise.start();
    QFuture<void> changed = promise.future();
    QObject context;
    bool done = false;
    const auto finish = [&promise, &done] {
        if (!done) {
            done = true;
            promise.finish();
        }
    };
    QObject::connect(center, &SiteVisitCenter::changed, &context, finish);
    // Stopping may happen on any thread; the wake-up is delivered on this one.
    std::stop_callback onStop(token, [&context, finish] { QMetaObject::invokeMethod(&context, finish, Qt::QueuedConnection); });
    co_await changed;
    co_return !token.stop_requested();
}


} // namespace

SiteVisitCenter::SiteVisitCenter(SiteVisitStorage storage, Clock &clock, QObject *parent)
    : SiteVisitCenter(std::move(storage), clock, Observation{}, parent)
{
}

SiteVisitCenter::SiteVisitCenter(SiteVisitStorage storage, Clock &clock, Observation observation, QObject *parent)
    : SiteVisitsService(parent)
    , m_storage(std::move(storage))
    , m_clock(clock)
    , m_pagesNow(std::move(observation.pages))
    , m_readContent(std::move(observation.readContent))
    , m_addressMonitor(std::make_unique<AddressMonitor>(clock))
    , m_sleepGuard(observation.sleepInhibitor ? std::move(observation.sleepInhibitor)
                   : observation.poll          ? SleepInhibitor::desktop()
                                               : nullptr)
{
    m_retry.setInterval(1000);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SiteVisitCenter::retryStorage);

    if (!m_readContent)
        m_readContent = [](const OpenPage &page) { return NativePageObserver::read(page, false); };
    m_scanPages = std::move(observation.scan);
    if (!m_scanPages)
        m_scanPages = [monitor = m_addressMonitor.get()](std::function<void(const AddressMonitor::Snapshot &)> intermediate) {
            return monitor->scan(std::move(intermediate));
        };
    appWindows = [](const QStringList &names, bool allApps) { return NativePageObserver::appWindows(names, allApps); };
    foregroundPages = [] { return NativePageObserver::foregroundPages(); };
    screenLocked = [] { return ScreenSession::shared().isLocked(); };
    reloadPage = [](const OpenPage &page) { BrowserScripting::reload(page); };

    if (observation.poll)
        startLoops();
}

SiteVisitCenter::~SiteVisitCenter() = default;

void SiteVisitCenter::startLoops()
{
    // A quit by the user or by SIGTERM/SIGINT (which quits the event loop) writes changed page contents.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SiteVisitCenter::flushOnQuit);
    QPointer<SiteVisitCenter> self(this);
    m_pollTask.start([self](std::stop_token token) { return pollLoop(self, std::move(token)); }, "observations", "poll loop");
    m_visualTask.start([self](std::stop_token token) { return visualLoop(self, std::move(token)); }, "observations", "visual loop");
}

void SiteVisitCenter::flushOnQuit()
{
    saveChangedContent();
    // A document whose last write failed is tried once more now, instead of by the retry timer; so is
    // one whose write is still running and then fails.
    m_retry.stop();
    bool retried = false;
    if (!m_writing && !m_pending.empty()) {
        retried = true;
        startWriting();
    }
    if (!m_writing)
        return;
    // The event loop is ending: wait here, bounded, for the writes to reach protected storage.
    QEventLoop wait;
    QTimer::singleShot(quitFlushMs, &wait, &QEventLoop::quit);
    connect(this, &SiteVisitCenter::storageSettled, &wait, [this, &wait, &retried] {
        if (m_writing)
            return;
        m_retry.stop();
        if (!m_pending.empty() && !retried) {
            retried = true;
            startWriting();
            return;
        }
        wait.quit();
    });
    wait.exec();
    if (!m_pending.empty())
        HKW_WARN("observations") << "the site watchers were not written before the quit";
}

QCoro::Task<void> SiteVisitCenter::pollLoop(QPointer<SiteVisitCenter> self, std::stop_token token)
{
    while (self && !token.stop_requested()) {
        Clock &clock = self->m_clock;
        const bool slept = co_await clock.sleep(pollPeriod, token);
        if (!slept || !self)
            co_return;
        const bool anyActive = std::any_of(self->m_records.cbegin(), self->m_records.cend(),
                                           [](const SiteVisitRecord &record) { return record.active; });
        if (!self->m_visualPreparation) {
            const bool visual = std::any_of(self->m_records.cbegin(), self->m_records.cend(), [](const SiteVisitRecord &record) {
                return record.active && record.request.usesVisualDetection();
            });
            if (visual) {
                self->m_visualPreparation = true;
                if (self->prepareVisuals)
                    detach(self->prepareVisuals(), "observations", "preparing image classification");
            }
        }
        self->m_sleepGuard.hold(anyActive);
        // Nothing to watch and nothing left to write: no pass runs until the watchers change.
        if (!anyActive && self->m_storageReady && !self->unsaved() && !self->m_contentChangedAt) {
            if (!co_await untilChanged(self, token))
                co_return;
            continue;
        }
        co_await self->check();
    }
}

QCoro::Task<void> SiteVisitCenter::visualLoop(QPointer<SiteVisitCenter> self, std::stop_token token)
{
    while (self && !token.stop_requested()) {
        Clock &clock = self->m_clock;
        const bool slept = co_await clock.sleep(visualPeriod, token);
        if (!slept || !self)
            co_return;
        const bool anyVisual = std::any_of(self->m_records.cbegin(), self->m_records.cend(), [](const SiteVisitRecord &record) {
            return record.active && record.request.usesVisualDetection() && record.request.observesContent();
        });
        if (!anyVisual) {
            if (!co_await untilChanged(self, token))
                co_return;
            continue;
        }
        self->sampleVisualContent();
    }
}

QCoro::Task<void> SiteVisitCenter::check(std::optional<QList<OpenPage>> pages, bool waitForEvaluations,
                                         std::optional<QSet<QString>> verifiedAddresses)
{
    QPointer<SiteVisitCenter> self(this);
    if (unsaved() || !m_storageReady)
        retryStorage();
    if (m_contentChangedAt && m_clock.now() - *m_contentChangedAt >= contentFlushAge)
        saveChangedContent();
    if (m_records.isEmpty() || m_readingPages)
        co_return;
    if (m_storageError) {
        m_hiddenStatuses.clear();
        for (const SiteVisitRecord &record : std::as_const(m_records))
            if (record.active)
                setStatus(record.id, ContentDecisions::storageRecoveryStatus());
        co_return;
    }
    if (!pages && isPermitted && !isPermitted()) {
        m_hiddenStatuses.clear();
        for (const SiteVisitRecord &record : std::as_const(m_records))
            if (record.active)
                setStatus(record.id, permissionText ? permissionText() : ReadingAdvice::busSilent(false));
        co_return;
    }
    // A browser that keeps its pages to itself concerns only the watchers that could have pages in it:
    // everything else is read as usual.
    noteHiddenBrowsers(hiddenBrowsers ? hiddenBrowsers() : QStringList());

    m_readingPages = true;
    const std::optional<QString> account = m_account;
    if (pages) {
        co_await accept(*pages, account, true, verifiedAddresses);
    } else if (m_pagesNow) {
        QFuture<QList<OpenPage>> collecting = QtConcurrent::run(m_pagesNow);
        const QList<OpenPage> found = co_await collecting;
        if (self)
            co_await self->accept(found, account, true, std::nullopt);
    } else {
        QCoro::Task<void> scanning = scanAndAccept(account);
        co_await std::move(scanning);
    }
    if (!self)
        co_return;

    if (waitForEvaluations) {
        const QList<EngineTask::Handle> evaluations = m_evaluations.values();
        for (const EngineTask::Handle &task : evaluations)
            co_await task->wait();
        if (!self)
            co_return;
        QList<EngineTask::Handle> contentTasks;
        for (const auto &pagesOfWatcher : std::as_const(self->m_contentTasks))
            for (const EngineTask::Handle &task : pagesOfWatcher)
                contentTasks.append(task);
        for (const EngineTask::Handle &task : std::as_const(contentTasks))
            co_await task->wait();
        if (!self)
            co_return;
    }
    self->m_readingPages = false;
}

// One scan, each of its snapshots accepted as it comes: the changes found while the scan still reads
// (not complete), then its final snapshot. A snapshot that arrives after an account switch belongs to the
// account that was left.
QCoro::Task<void> SiteVisitCenter::scanAndAccept(std::optional<QString> account)
{
    QPointer<SiteVisitCenter> self(this);
    auto stream = std::make_shared<ScanStream>();
    QCoro::Task<std::optional<AddressMonitor::Snapshot>> scanning = m_scanPages([stream](const AddressMonitor::Snapshot &snapshot) {
        stream->pending.append(snapshot);
        stream->arrived();
    });
    detach(collectScan(std::move(scanning), stream), "observations", "address scan");
    while (true) {
        if (!stream->pending.isEmpty()) {
            const AddressMonitor::Snapshot snapshot = stream->pending.takeFirst();
            if (!self || self->m_account != account || self->m_pollTask.stopped())
                continue;
            QCoro::Task<void> accepting = self->accept(snapshot.pages, account, snapshot.complete, snapshot.verifiedAddresses);
            co_await std::move(accepting);
            continue;
        }
        if (stream->ended || !self)
            co_return;
        QFuture<void> woken = stream->next();
        co_await woken;
    }
}

void SiteVisitCenter::noteHiddenBrowsers(const QStringList &browsers)
{
    QHash<QUuid, QString> hidden;
    for (const SiteVisitRecord &record : std::as_const(m_records)) {
        if (!record.active)
            continue;
        QStringList holding;
        for (const QString &browser : browsers)
            if (SiteVisitMatching::couldShowIn(record.request, browser))
                holding.append(browser);
        if (!holding.isEmpty())
            hidden.insert(record.id, hiddenBrowsersText ? hiddenBrowsersText(holding) : ReadingAdvice::restart(holding, false));
    }
    const QHash<QUuid, QString> before = std::exchange(m_hiddenStatuses, hidden);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // The browser was restarted or closed: the watcher is back to its plain status until its next reading.
        const SiteVisitRecord *record = find(it.key());
        if (!m_hiddenStatuses.contains(it.key()) && record && m_statuses.value(it.key()) == it.value())
            setStatus(it.key(), watchingText(record->request));
    }
    for (auto it = m_hiddenStatuses.cbegin(); it != m_hiddenStatuses.cend(); ++it)
        setStatus(it.key(), it.value());
}

void SiteVisitCenter::cancelEvaluation(const QUuid &id)
{
    const QHash<QString, EngineTask::Handle> pageTasks = m_contentTasks.take(id);
    for (const EngineTask::Handle &task : pageTasks)
        task->cancel();
    m_initialContentPages.remove(id);
    m_contentGeneration.remove(id);
    m_contentReadAt.remove(id);
    m_quietReads.remove(id);
    m_unavailableContent.remove(id);
    m_readableContent.remove(id);
    m_unreadableContent.remove(id);
    m_lastMatch.remove(id);
    m_linesSeen.remove(id);
    m_visualStates.remove(id);
    m_visualSeenAt.remove(id);
    if (const EngineTask::Handle task = m_evaluations.take(id))
        task->cancel();
    m_evaluationGeneration.remove(id);
    m_pendingReadings.remove(id);
    m_lastSubmittedAddresses.remove(id);
    m_inferenceRetryAt.remove(id);
    m_hiddenStatuses.remove(id);
}

qsizetype SiteVisitCenter::engineMemory() const
{
    qsizetype entries = 0;
    const auto nested = [&entries](const auto &byWatcher) {
        for (const auto &inner : byWatcher)
            entries += 1 + inner.size();
    };
    nested(m_contentTasks);
    nested(m_contentGeneration);
    nested(m_initialContentPages);
    nested(m_contentReadAt);
    nested(m_quietReads);
    nested(m_readableContent);
    nested(m_unreadableContent);
    nested(m_unavailableContent);
    nested(m_linesSeen);
    nested(m_visualStates);
    nested(m_pendingReadings);
    nested(m_lastSubmittedAddresses);
    return entries + m_seenIn.size() + m_inferenceRetryAt.size() + m_evaluations.size() + m_evaluationGeneration.size()
         + m_visualSeenAt.size() + m_lastMatch.size() + m_statuses.size() + m_pageLoadedAt.size();
}
