// Content watching: which pages of a content or image watcher are read and when, the one-shot content task
// of one page (read, compare, judge, remember, alert), and the visual sampling between passes.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "readers/BrowserObservation.h"
#include "readers/NativePageObserver.h"
#include "readers/NotificationBanners.h"
#include "sitevisits/ContentDecisions.h"
#include "sitevisits/LineIdentity.h"
#include "sitevisits/PageContent.h"
#include "sitevisits/SiteVisitMatching.h"

#include <QCoroFuture>
#include <QScopeGuard>
#include <QtConcurrent>

#include <algorithm>

using namespace ContentDecisions;

namespace {

const QString noEarlierContent = QStringLiteral("No earlier visible content.");

constexpr double foregroundSpacing = 1.5;

QString pageIdOf(const SiteVisitRecord &watcher, const OpenPage &page)
{
    const PageContentObservation empty(page, QString());
    return watcher.request.usesVisualDetection() ? empty.scopeID.value_or(empty.id) : empty.id;
}

QSet<QString> linesOf(const QString &text)
{
    QSet<QString> lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.isEmpty())
            lines.insert(line);
    return lines;
}

QString kindNames(const QSet<VisualKind> &kinds)
{
    QStringList names;
    for (VisualKind kind : kinds)
        names.append(QLatin1Char('"') + rawValue(kind) + QLatin1Char('"'));
    names.sort();
    return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

// What a content task starts with: copies, so that nothing it holds changes under it.
struct SiteVisitCenter::ContentJob
{
    SiteVisitRecord watcher;
    OpenPage page;
    QString pageID;
    QUuid generation;
    std::optional<QString> account;
    QSet<QString> currentIDs;
    std::function<Reading(const OpenPage &)> reader;
};

// ---- scheduling ----

void SiteVisitCenter::observeContents(const SiteVisitRecord &watcher, const QList<OpenPage> &pages)
{
    const QUuid id = watcher.id;
    const bool visual = watcher.request.usesVisualDetection();
    QList<std::pair<OpenPage, QString>> kept;
    if (visual) {
        const std::optional<QString> front = visualBrowser ? visualBrowser() : std::nullopt;
        for (const OpenPage &page : pages)
            if (front && !page.isNotifications() && page.bundleIdentifier == *front)
                kept.append({page, pageIdOf(watcher, page)});
    } else {
        for (const OpenPage &page : pages)
            kept.append({page, pageIdOf(watcher, page)});
    }
    // Two tabs of one address are one page for an image watcher.
    QSet<QString> current;
    kept.removeIf([&current](const auto &pair) {
        if (current.contains(pair.second))
            return true;
        current.insert(pair.second);
        return false;
    });

    if (!m_initialContentPages.contains(id)) {
        HKW_LOG("observations") << QStringLiteral("Local content watcher: hasRule=%1 pages=%2 allApps=%3")
                                       .arg(watcher.request.localMatch.has_value())
                                       .arg(kept.size())
                                       .arg(watcher.request.allApps.value_or(false));
        m_initialContentPages.insert(id, current);
    }
    if (kept.isEmpty()) {
        const QString text = waitingForPagesStatus(visual);
        if (m_statuses.value(id) != text)
            setStatus(id, text);
        return;
    }

    QSet<QString> running = current;
    const QHash<QString, EngineTask::Handle> tasks = m_contentTasks.value(id);
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
        running.insert(it.key());
    if (auto it = m_readableContent.find(id); it != m_readableContent.end())
        it->intersect(current);
    if (auto it = m_unreadableContent.find(id); it != m_unreadableContent.end())
        it->intersect(current);
    if (auto it = m_contentReadAt.find(id); it != m_contentReadAt.end()
        && it->removeIf([&running](const auto &entry) { return !running.contains(entry.key()); }) > 0) {
        // A page closed: the watcher keeps the states of closed pages packed.
        if (SiteVisitRecord *record = find(id))
            for (auto &[pageID, state] : record->pageContents)
                if (!running.contains(pageID))
                    state.pack();
    }
    if (auto it = m_quietReads.find(id); it != m_quietReads.end())
        it->removeIf([&running](const auto &entry) { return !running.contains(entry.key()); });
    if (auto it = m_unavailableContent.find(id); it != m_unavailableContent.end())
        it->removeIf([&running](const auto &entry) { return !running.contains(entry.key()); });

    const QHash<QString, double> readAt = m_contentReadAt.value(id);
    std::stable_sort(kept.begin(), kept.end(), [&readAt](const auto &a, const auto &b) {
        return readAt.value(a.second, -INFINITY) < readAt.value(b.second, -INFINITY);
    });
    const double now = m_clock.now();
    for (const auto &[page, pageID] : std::as_const(kept)) {
        if (m_contentTasks.value(id).size() >= tasksPerWatcher)
            break;
        if (m_contentTasks.value(id).contains(pageID))
            continue;
        const QHash<QString, double> &startedAt = m_contentReadAt[id];
        if (const auto last = startedAt.constFind(pageID); last != startedAt.cend() && now - *last < readInterval(watcher, page, pageID))
            continue;
        if (!visual && reloading(page))
            continue;
        startContentEvaluation(watcher, page, pageID, current);
    }
}

double SiteVisitCenter::readInterval(const SiteVisitRecord &watcher, const OpenPage &page, const QString &pageID) const
{
    const std::optional<QString> front = visualBrowser ? visualBrowser() : std::nullopt;
    return ContentDecisions::readInterval(watcher.request.usesVisualDetection(), page.captured.has_value(),
                                          m_quietReads.value(watcher.id).value(pageID, 0),
                                          front && *front == page.bundleIdentifier);
}

bool SiteVisitCenter::reloading(const OpenPage &page)
{
    if (!page.scriptTab || !screenLocked || !screenLocked())
        return false;
    const QString key = page.url.text();
    const double now = m_clock.now();
    // Addresses not checked for two intervals (closed tabs, pages navigated away from) are forgotten: a
    // page still checked is reloaded, and its time renewed, once an interval has passed.
    m_pageLoadedAt.removeIf([now, forgetAfter = 2 * lockedRefreshInterval](const auto &entry) { return now - entry.value() > forgetAfter; });
    const double loaded = m_pageLoadedAt.value(key, now - reloadPause);
    const double elapsed = now - loaded;
    if (elapsed >= lockedRefreshInterval) {
        m_pageLoadedAt.insert(key, now);
        (void)QtConcurrent::run(NativePageObserver::pool(), [reload = reloadPage, page] {
            if (reload)
                reload(page);
        });
        return true;
    }
    m_pageLoadedAt.insert(key, loaded);
    return elapsed < reloadPause;
}

void SiteVisitCenter::startContentEvaluation(const SiteVisitRecord &watcher, const OpenPage &page, const QString &pageID,
                                             const QSet<QString> &currentIDs)
{
    auto job = std::make_shared<ContentJob>(ContentJob{watcher, page, pageID, QUuid::createUuid(), m_account, currentIDs, m_readContent});
    m_contentGeneration[watcher.id].insert(pageID, job->generation);
    m_contentReadAt[watcher.id].insert(pageID, m_clock.now());
    QPointer<SiteVisitCenter> self(this);
    m_contentTasks[watcher.id].insert(
        pageID, EngineTask::start([self, job](std::stop_token token) { return contentTask(self, job, std::move(token)); },
                                  "watching a page's content"));
}

void SiteVisitCenter::updateContentStatus(const QUuid &id)
{
    const std::optional<QString> text = textStatus(!m_readableContent.value(id).isEmpty(), !m_unreadableContent.value(id).isEmpty());
    if (text && m_statuses.value(id) != *text)
        setStatus(id, *text);
}

void SiteVisitCenter::seeLines(const QStringList &keys, const QUuid &id, double at)
{
    LineIdentity::seeLines(m_linesSeen[id], keys, at);
}

bool SiteVisitCenter::speak(const QString &key, const QUuid &watcher, double at, double window)
{
    return LineIdentity::speak(m_spokenFor, key, watcher, at, window);
}

// ---- the content task ----

bool SiteVisitCenter::contentCurrent(const ContentJob &job, const std::stop_token &token, bool checkStorage) const
{
    return !token.stop_requested() && m_account == job.account && (!checkStorage || !m_storageError)
        && m_contentGeneration.value(job.watcher.id).value(job.pageID) == job.generation;
}

qsizetype SiteVisitCenter::liveRecord(const ContentJob &job) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const SiteVisitRecord &record = m_records.at(i);
        if (record.id == job.watcher.id)
            return record.active && record.request.hasSameCondition(job.watcher.request) ? i : -1;
    }
    return -1;
}

void SiteVisitCenter::finishContentTask(const ContentJob &job)
{
    const QUuid id = job.watcher.id;
    if (m_contentGeneration.value(id).value(job.pageID) != job.generation)
        return;
    if (m_storageError && m_statuses.value(id) != storageRecoveryStatus())
        setStatus(id, storageRecoveryStatus());
    m_contentTasks[id].remove(job.pageID);
    m_contentGeneration[id].remove(job.pageID);
}

QCoro::Task<void> SiteVisitCenter::contentTask(QPointer<SiteVisitCenter> self, std::shared_ptr<const ContentJob> job,
                                               std::stop_token token)
{
    if (!self)
        co_return;
    // Every end from here on frees the page's slot, provided it is still this task's.
    const auto cleanup = qScopeGuard([self, job] {
        if (self)
            self->finishContentTask(*job);
    });
    if (!self->contentCurrent(*job, token))
        co_return;

    if (job->watcher.request.usesVisualDetection()) {
        if (!self->readVisualContent)
            co_return;
        QCoro::Task<VisualReading> reading = self->readVisualContent(job->page, job->watcher.request.watchesWholePage());
        const VisualReading verdict = co_await std::move(reading);
        if (self)
            self->visualVerdict(*job, token, verdict);
        co_return;
    }

    const double readStart = self->m_clock.now();
    Reading reading;
    if (job->page.captured) {
        reading = Reading::ofText(*job->page.captured);
    } else {
        QFuture<Reading> read = QtConcurrent::run(NativePageObserver::pool(), [job] { return job->reader(job->page); });
        reading = co_await read;
    }
    if (!self)
        co_return;
    std::optional<Judging> judging = self->compareReading(*job, token, reading);
    if (!judging)
        co_return;
    judging->readStart = readStart;

    const SemanticContentMatches judge = self->semanticContentMatches;
    QStringList answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<QStringList> call = judge(judging->request, judging->source, judging->previousSource, job->watcher.startedAt,
                                              judging->previousState ? std::optional<double>(judging->previousState->observedAt)
                                                                     : std::nullopt,
                                              judging->judgedAt);
        answer = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->judgeFailed(*job, token, *judging, failure);
    else
        self->judged(*job, token, *judging, answer);
}

std::optional<SiteVisitCenter::Judging> SiteVisitCenter::compareReading(const ContentJob &job, const std::stop_token &token,
                                                                         const Reading &reading)
{
    const QUuid id = job.watcher.id;
    if (!contentCurrent(job, token))
        return std::nullopt;
    const qsizetype at = liveRecord(job);
    if (at < 0)
        return std::nullopt;
    const std::optional<QString> watcherText = SiteVisitRecord::idText(id);

    if (reading.kind != Reading::Kind::text) {
        Q_EMIT diagnostic(QStringLiteral("source_unreadable"), watcherText, std::nullopt);
        if (auto it = m_readableContent.find(id); it != m_readableContent.end())
            it->remove(job.pageID);
        m_unreadableContent[id].insert(job.pageID);
        updateContentStatus(id);
        return std::nullopt;
    }
    m_readableContent[id].insert(job.pageID);
    if (auto it = m_unreadableContent.find(id); it != m_unreadableContent.end())
        it->remove(job.pageID);
    updateContentStatus(id);
    Q_EMIT diagnostic(QStringLiteral("captured"), watcherText, std::nullopt);

    Judging judging;
    judging.request = m_records.at(at).request;
    judging.readingText = reading.text;
    judging.observation = PageContentObservation(job.page, LineIdentity::fitting(reading.text, judging.request.localMatch));
    const PageContentObservation &observation = judging.observation;
    // The page is open again: its state is compared at every reading from now on.
    if (const auto kept = m_records[at].pageContents.find(observation.id); kept != m_records[at].pageContents.end())
        kept->second.unpack();
    const SiteVisitRecord &live = m_records.at(at);
    judging.previousState = pageState(live.pageContents, observation.id);

    if (!judging.previousState) {
        // The same content under a page that closed: the tab came back under a new identity.
        for (const auto &[key, stored] : live.pageContents) {
            if (job.currentIDs.contains(key))
                continue;
            const std::optional<PageContentState> state = pageState(live.pageContents, key);
            if (!state || !observation.hasSameContent(*state))
                continue;
            SiteVisitRecord *entry = find(id);
            QString source;
            try {
                source = observation.source();
            } catch (const std::exception &) {
                break;
            }
            if (!entry)
                break;
            const SiteVisitRecord before = *entry;
            const QString movedFrom = key; // `key` dies with the erase below
            entry->pageContents.erase(movedFrom);
            entry->pageContents[observation.id] = toJson(PageContentState{source, state->observedAt, std::nullopt, std::nullopt});
            save();
            if (m_storageError)
                *find(id) = before;
            return std::nullopt;
        }
        if (qsizetype(live.pageContents.size()) >= pageLimit
            && !LineIdentity::hasStalePageState(live.pageContents, job.currentIDs)) {
            setStatus(id, pageLimitStatus());
            return std::nullopt;
        }
    }

    auto encodingFailed = [&] {
        setStatus(id, retryStatus());
        m_contentReadAt[id].insert(job.pageID, m_clock.now() + retryDelay);
    };
    try {
        judging.source = observation.source();
    } catch (const std::exception &) {
        encodingFailed();
        return std::nullopt;
    }
    // What the watcher may keep of all its pages' text is bounded, so that its document always fits in
    // protected storage; closed pages' states make room first.
    if (!textRoom(live.pageContents, observation.id, judging.source, job.currentIDs)) {
        setStatus(id, pageTextBudgetStatus());
        return std::nullopt;
    }
    judging.sourceIdentity = BrowserObservation::identity(judging.source);

    if (judging.previousState) {
        judging.previousSource = judging.previousState->source;
    } else {
        std::optional<QString> substitute;
        if (job.page.isNotifications())
            substitute = LineIdentity::firstLine(reading.text);
        else if (live.request.localMatch && m_initialContentPages.contains(id)
                 && !m_initialContentPages.value(id).contains(job.pageID) && !job.page.isKept())
            substitute = noEarlierContent;
        if (substitute) {
            try {
                judging.previousSource = PageContentObservation(job.page, *substitute).source();
            } catch (const std::exception &) {
                encodingFailed();
                return std::nullopt;
            }
        }
    }

    if (judging.previousSource && *judging.previousSource == judging.source) {
        m_quietReads[id][job.pageID] += 1;
        markVerified(id);
        return std::nullopt;
    }
    if (auto it = m_quietReads.find(id); it != m_quietReads.end())
        it->insert(job.pageID, 0);

    if (job.page.isNotifications() && judging.previousSource) {
        const std::optional<QString> previousText = PageContentObservation::textOf(*judging.previousSource);
        if (previousText && linesOf(reading.text).subtract(linesOf(*previousText)).isEmpty()) {
            // Banners only went away: remembered, not judged.
            SiteVisitRecord *entry = nullptr;
            for (SiteVisitRecord &record : m_records)
                if (record.id == id && record.active) {
                    entry = &record;
                    break;
                }
            if (!entry || pageState(entry->pageContents, observation.id) != judging.previousState)
                return std::nullopt;
            const SiteVisitRecord before = *entry;
            entry->pageContents[observation.id] = toJson(PageContentState{judging.source, m_clock.now(), std::nullopt, std::nullopt});
            save();
            if (m_storageError)
                *find(id) = before;
            else
                markVerified(id);
            return std::nullopt;
        }
    }

    if (m_unavailableContent.value(id).value(observation.id) == judging.sourceIdentity)
        return std::nullopt;
    if (!semanticContentMatches) {
        setStatus(id, waitingForJudgeStatus());
        return std::nullopt;
    }
    judging.judgedAt = m_clock.now();
    return judging;
}

void SiteVisitCenter::judgeFailed(const ContentJob &job, const std::stop_token &token, const Judging &judging,
                                  std::exception_ptr failure)
{
    if (!contentCurrent(job, token, false))
        return;
    const QUuid id = job.watcher.id;
    try {
        std::rethrow_exception(failure);
    } catch (const BrowserObservation::Unavailable &) {
        m_unavailableContent[id].insert(judging.observation.id, judging.sourceIdentity);
        setStatus(id, cannotProveStatus());
        return;
    } catch (const BrowserObservation::RuleRequired &required) {
        setStatus(id, required.description());
    } catch (...) {
        setStatus(id, retryStatus());
    }
    m_contentReadAt[id].insert(job.pageID, m_clock.now() + retryDelay);
}

void SiteVisitCenter::judged(const ContentJob &job, const std::stop_token &token, const Judging &judging, const QStringList &answer)
{
    const QUuid id = job.watcher.id;
    if (!contentCurrent(job, token))
        return;
    const qsizetype at = liveRecord(job);
    if (at < 0 || pageState(m_records.at(at).pageContents, judging.observation.id) != judging.previousState)
        return;
    if (std::any_of(answer.cbegin(), answer.cend(), [&](const QString &item) { return item != judging.observation.id; })) {
        setStatus(id, retryStatus());
        m_contentReadAt[id].insert(job.pageID, m_clock.now() + retryDelay);
        return;
    }
    const SiteVisitRecord before = m_records.at(at);
    const double T = judging.judgedAt;

    if (!judging.previousState && qsizetype(m_records.at(at).pageContents.size()) >= pageLimit) {
        const std::optional<QString> oldest = oldestClosedPage(m_records.at(at).pageContents, job.currentIDs);
        if (!oldest) {
            setStatus(id, noRoomStatus());
            return;
        }
        m_records[at].pageContents.erase(*oldest);
    }
    const std::optional<QStringList> room = textRoom(m_records.at(at).pageContents, judging.observation.id, judging.source, job.currentIDs);
    if (!room) {
        m_records[at] = before;
        setStatus(id, pageTextBudgetStatus());
        return;
    }
    for (const QString &closed : *room)
        m_records[at].pageContents.erase(closed);

    const QList<SiteVisitEvent> historyBefore = m_history;
    const std::optional<LineIdentity::SeenLines> seenBefore =
        m_linesSeen.contains(id) ? std::optional<LineIdentity::SeenLines>(m_linesSeen.value(id)) : std::nullopt;
    const std::optional<LastMatch> lastMatchBefore =
        m_lastMatch.contains(id) ? std::optional<LastMatch>(m_lastMatch.value(id)) : std::nullopt;
    const double E = m_clock.now();
    const std::optional<LocalMatch> &rule = m_records.at(at).request.localMatch;
    const LineVerdict lines =
        judgeLines(rule, judging.source, judging.previousSource, judging.previousState ? judging.previousState->announced : std::nullopt,
                   m_linesSeen.value(id), lineScope(job.page), judging.readingText, !answer.isEmpty());
    if (rule)
        seeLines(lines.seenKeys, id, T);
    bool matched = lines.matched;

    SiteVisitRecord &record = m_records[at];
    record.pageContents[judging.observation.id] = toJson(PageContentState{judging.source, T, lines.announced, std::nullopt});
    record.seeded = true;

    const QString pageView = view(job.page);
    if (matched) {
        const auto last = m_lastMatch.constFind(id);
        if (!judging.request.allApps.value_or(false) && last != m_lastMatch.cend() && last->view != pageView
            && std::abs(T - last->at) < crossViewWindow) {
            matched = false;
        } else {
            m_lastMatch.insert(id, LastMatch{pageView, T});
        }
    }

    SiteVisitOccurrence occurrence;
    occurrence.request = record.request;
    occurrence.url = job.page.url.text();
    occurrence.observedAt = T;
    if (job.page.isAppWindow())
        occurrence.sourceName = job.page.app;
    occurrence.monitorID = id;
    occurrence.reason = lines.shown;
    // A banner's match tells where the banner came from and what it says, not the line of the list.
    if (job.page.isNotifications() && lines.line)
        if (const std::optional<NotificationBanners::Said> said = NotificationBanners::said(*lines.line)) {
            occurrence.sourceName = said->app;
            occurrence.reason = said->text;
        }

    if (matched) {
        record.visits += 1;
        record.lastSeenAt = T;
        m_history.prepend(SiteVisitEvent{QUuid::createUuid(), occurrence.host(), T, occurrence.eventTitle()});
        if (m_history.size() > historyLimit)
            m_history.resize(historyLimit);
        save();
        if (m_storageError) {
            // Nothing of the match stays, so that the next reading finds it again.
            m_records[at] = before;
            m_history = historyBefore;
            if (seenBefore)
                m_linesSeen.insert(id, *seenBefore);
            else
                m_linesSeen.remove(id);
            if (lastMatchBefore)
                m_lastMatch.insert(id, *lastMatchBefore);
            else
                m_lastMatch.remove(id);
            save(); // the document waiting to be written follows the records back
            return;
        }
    } else {
        noteContentChange(T);
    }
    markVerified(id);
    updateContentStatus(id);
    HKW_LOG("observations") << QStringLiteral("Page content evaluation: page=%1 capture=%2s evaluation=%3s persistence=%4s matched=%5")
                                   .arg(judging.observation.id)
                                   .arg(T - judging.readStart)
                                   .arg(E - T)
                                   .arg(m_clock.now() - E)
                                   .arg(matched);
    if (matched)
        Q_EMIT visited(occurrence);
    const QString code = !judging.previousSource ? QStringLiteral("baseline") : matched ? QStringLiteral("matched") : QStringLiteral("no_match");
    Q_EMIT diagnostic(code, SiteVisitRecord::idText(id), qint64(answer.size()));
}

// ---- image verdicts ----

void SiteVisitCenter::visualVerdict(const ContentJob &job, const std::stop_token &token, const VisualReading &reading)
{
    const QUuid id = job.watcher.id;
    if (!contentCurrent(job, token))
        return;
    const qsizetype at = liveRecord(job);
    if (at < 0)
        return;
    const double now = m_clock.now();
    if (reading.kind == VisualReading::Kind::busy) {
        if (auto it = m_contentReadAt.find(id); it != m_contentReadAt.end())
            it->remove(job.pageID);
        return;
    }
    if (reading.kind == VisualReading::Kind::unavailable) {
        const auto seen = m_visualSeenAt.constFind(id);
        if (seen == m_visualSeenAt.cend() || now - *seen >= visualGrace)
            setStatus(id, reading.status);
        return;
    }

    m_visualSeenAt.insert(id, now);
    const SiteVisitRecord before = m_records.at(at);
    const QList<SiteVisitEvent> historyBefore = m_history;
    const SiteVisitRequest &request = job.watcher.request;
    const std::optional<PageContentState> stored = pageState(before.pageContents, job.pageID);
    // Only part of the debounce state is stored; the rest lives here while the stored part agrees with it.
    QHash<QString, VisualDetectionState> &live = m_visualStates[id];
    VisualDetectionState state = stored && stored->visual ? *stored->visual : VisualDetectionState{};
    if (const auto kept = live.constFind(job.pageID);
        kept != live.cend() && kept->active == state.active && kept->clearFrames == state.clearFrames)
        state = *kept;
    const QSet<VisualKind> kinds = reading.visible + reading.offscreen;
    const double spacing = request.durationMs ? std::max(5.0, double(*request.durationMs) / 1000.0) : 8.0;
    const std::optional<int> limit = request.alertRepeats ? std::optional<int>(int(std::max<qint64>(*request.alertRepeats, 1))) : std::nullopt;
    const bool wasActive = state.active;
    const bool due = state.observe(!kinds.isEmpty(), QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0)), spacing, limit);

    SiteVisitRecord &record = m_records[at];
    if (!stored && qsizetype(record.pageContents.size()) >= pageLimit) {
        if (const std::optional<QString> oldest = oldestClosedPage(record.pageContents, job.currentIDs))
            record.pageContents.erase(*oldest);
        if (qsizetype(record.pageContents.size()) >= pageLimit)
            return;
    }
    record.pageContents[job.pageID] = toJson(PageContentState{QString(), now, std::nullopt, state});
    record.seeded = true;
    live.insert(job.pageID, state);
    live.removeIf([&record](const auto &entry) { return !record.pageContents.contains(entry.key()); });

    SiteVisitOccurrence occurrence;
    occurrence.request = request;
    occurrence.url = job.page.url.text();
    occurrence.observedAt = now;
    if (job.page.isAppWindow())
        occurrence.sourceName = job.page.app;
    occurrence.monitorID = id;
    occurrence.reason = visualReason(kinds, reading.visible.isEmpty() && !reading.offscreen.isEmpty());
    occurrence.repeated = wasActive;
    if (due) {
        record.visits += 1;
        record.lastSeenAt = now;
        m_history.prepend(SiteVisitEvent{QUuid::createUuid(), occurrence.host(), now, occurrence.eventTitle()});
        if (m_history.size() > historyLimit)
            m_history.resize(historyLimit);
    }
    if (!stored || !stored->visual || stored->visual->active != state.active) {
        save();
        if (m_storageError) {
            m_records[at] = before;
            m_history = historyBefore;
            save(); // the document waiting to be written follows the records back
            return;
        }
    } else if (due) {
        // A repeated alert's visit and history entry are written with the next flush of changed page
        // contents; a verdict that changes nothing stored writes nothing.
        noteContentChange(now);
    }
    markVerified(id);
    setStatus(id, visualStatus(state.active, request.alertRepeats, spacing, request.watchesWholePage()));
    const QString code = due ? QStringLiteral("matched") : state.active ? QStringLiteral("duplicate") : QStringLiteral("no_match");
    Q_EMIT diagnostic(code, SiteVisitRecord::idText(id), due ? 1 : 0);
    if (!due)
        return;
    const bool shown = speak(QStringLiteral("page|") + job.pageID, id, now, spacing);
    HKW_LOG("observations") << QStringLiteral("Visual alert: source=%1 kinds=%2 repeated=%3 shown=%4")
                                   .arg(Log::priv(occurrence.host()), kindNames(kinds))
                                   .arg(wasActive)
                                   .arg(shown);
    if (shown)
        Q_EMIT visited(occurrence);
    pauseIfDone(at);
}

// ---- visual sampling ----

void SiteVisitCenter::sampleVisualContent()
{
    QList<SiteVisitRecord> visual;
    for (const SiteVisitRecord &record : std::as_const(m_records))
        if (record.active && record.request.usesVisualDetection() && record.request.observesContent())
            visual.append(record);
    if (m_storageError || visual.isEmpty())
        return;

    const double now = m_clock.now();
    if (!m_foregroundReading && now - m_foregroundReadAt >= foregroundSpacing) {
        const std::optional<QString> front = visualBrowser ? visualBrowser() : std::nullopt;
        const bool listed = front && std::any_of(m_lastOpenPages.cbegin(), m_lastOpenPages.cend(),
                                                 [&](const OpenPage &page) { return page.bundleIdentifier == *front; });
        if (listed) {
            m_foregroundReadAt = now;
            m_foregroundReading = true;
            QPointer<SiteVisitCenter> self(this);
            const QString bundle = *front;
            m_foregroundRead.start(
                [self, bundle, generation = m_foregroundRead.generation() + 1](std::stop_token token) {
                    return foregroundRefresh(self, bundle, generation, std::move(token));
                },
                "observations", "refreshing the pages in front");
        }
    }

    for (const SiteVisitRecord &watcher : std::as_const(visual)) {
        QList<OpenPage> pages;
        for (const OpenPage &page : std::as_const(m_lastOpenPages))
            if (SiteVisitMatching::matches(watcher.request, page))
                pages.append(page);
        for (const OpenPage &page : std::as_const(m_lastAppWindows))
            if (SiteVisitMatching::matches(watcher.request, page))
                pages.append(page);
        observeContents(watcher, pages);
    }
}

QCoro::Task<void> SiteVisitCenter::foregroundRefresh(QPointer<SiteVisitCenter> self, QString bundle, quint64 generation,
                                                     std::stop_token token)
{
    if (!self)
        co_return;
    const std::function<QList<OpenPage>()> read = self->foregroundPages;
    QFuture<QList<OpenPage>> reading = QtConcurrent::run(NativePageObserver::pool(), [read] { return read ? read() : QList<OpenPage>(); });
    const QList<OpenPage> found = co_await reading;
    // A refresh that was replaced (also by an account switch) leaves everything to its successor.
    if (!self || self->m_foregroundRead.generation() != generation)
        co_return;
    self->m_foregroundReading = false;
    if (token.stop_requested() || found.isEmpty()
        || !std::all_of(found.cbegin(), found.cend(), [&](const OpenPage &page) { return page.bundleIdentifier == bundle; }))
        co_return;
    QList<OpenPage> patched = self->m_lastOpenPages;
    patched.removeIf([&](const OpenPage &page) { return page.bundleIdentifier == bundle; });
    patched.append(found);
    self->m_lastOpenPages = std::move(patched);
}
