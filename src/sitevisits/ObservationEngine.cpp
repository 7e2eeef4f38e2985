// The observation engine's construction and loops: the poll loop that runs a pass every 0.2 s and keeps
// the computer awake while a watcher is active, the visual loop, the pass itself, the flush at quit, and
// the reset of one watcher's engine state.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "platform/Lang.h"
#include "platform/Log.h"
#include "platform/ScreenSession.h"
#include "readers/BrowserScripting.h"
#include "readers/NativePageObserver.h"
#include "sitevisits/ContentDecisions.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QEventLoop>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace {

constexpr double pollPeriod = 0.2;
constexpr double visualPeriod = 0.25;
constexpr double contentFlushAge = 10.0;
constexpr int quitFlushMs = 5000;

QString permissionText()
{
    return L::t("Permita o Tollbeck nas configurações de acessibilidade do computador para começar.",
                "Allow Tollbeck in this computer's accessibility settings to start.");
}

} // namespace

SiteVisitCenter::SiteVisitCenter(SiteVisitStorage storage, Clock &clock, QObject *parent)
    : SiteVisitCenter(std::move(storage), clock, Observation{}, parent)
{
}

SiteVisitCenter::SiteVisitCenter(SiteVisitStorage storage, Clock &clock, Observation observation, QObject *parent)
    : QObject(parent)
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
        m_scanPages = [monitor = m_addressMonitor.get()] { return monitor->scan(); };
    appWindows = [](const QStringList &names, bool allApps) { return NativePageObserver::appWindows(names, allApps); };
    notificationPages = [](const QStringList &, const QStringList &, const QSet<QString> &, bool) { return QList<OpenPage>(); };
    keptPages = [] { return QList<OpenPage>(); };
    foregroundPages = [] { return NativePageObserver::foregroundPages(); };
    readVisualContent = [](OpenPage, bool) -> QCoro::Task<VisualReading> { co_return VisualReading{}; };
    visualBrowser = [] { return std::optional<QString>(); };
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
    if (!m_writing)
        return;
    // The event loop is ending: wait here, bounded, for the write to reach protected storage.
    QEventLoop wait;
    QTimer::singleShot(quitFlushMs, &wait, &QEventLoop::quit);
    connect(this, &SiteVisitCenter::storageSettled, &wait, &QEventLoop::quit);
    wait.exec();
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
        co_await self->check();
    }
}

QCoro::Task<void> SiteVisitCenter::visualLoop(QPointer<SiteVisitCenter> self, std::stop_token token)
{
    while (self && !token.stop_requested()) {
        Clock &clock = self->m_clock;
        const bool slept = co_await clock.sleep(visualPeriod, token);
        if (!slept)
            co_return;
        if (self)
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
        for (const SiteVisitRecord &record : std::as_const(m_records))
            if (record.active)
                setStatus(record.id, ContentDecisions::storageRecoveryStatus());
        co_return;
    }
    if (!pages && !isPermitted()) {
        for (const SiteVisitRecord &record : std::as_const(m_records))
            if (record.active)
                setStatus(record.id, permissionText());
        co_return;
    }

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
        QCoro::Task<std::optional<AddressMonitor::Snapshot>> scanning = m_scanPages();
        const std::optional<AddressMonitor::Snapshot> snapshot = co_await std::move(scanning);
        // A scan that ended after an account switch belongs to the account that was left.
        if (self && snapshot && self->m_account == account && !self->m_pollTask.stopped())
            co_await self->accept(snapshot->pages, account, snapshot->complete, snapshot->verifiedAddresses);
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
    if (const EngineTask::Handle task = m_evaluations.take(id))
        task->cancel();
    m_evaluationGeneration.remove(id);
    m_pendingReadings.remove(id);
    m_lastSubmittedAddresses.remove(id);
    m_inferenceRetryAt.remove(id);
}
