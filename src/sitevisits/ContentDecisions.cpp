#include "sitevisits/ContentDecisions.h"

#include "sitevisits/PageContent.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ContentDecisions {

double readInterval(bool visual, bool captured, int quietReads, bool inFrontApp)
{
    if (visual)
        return visualInterval;
    if (captured)
        return capturedInterval;
    const int steps = std::min(std::max(quietReads, 0) / 4, 3);
    const double interval = baseInterval * double(1 << steps);
    return inFrontApp ? std::min(interval, frontAppCeiling) : interval;
}

std::optional<QString> textStatus(bool someReadable, bool someUnreadable)
{
    if (someReadable && !someUnreadable)
        return QCoreApplication::translate("ContentDecisions", "Monitoring accessible text in the selected pages and apps.");
    if (!someReadable && someUnreadable)
        return QCoreApplication::translate("ContentDecisions", "The selected pages or apps are not exposing accessible text.");
    if (someReadable && someUnreadable)
        return QCoreApplication::translate("ContentDecisions",
                                           "Monitoring available text; some pages or apps do not expose accessible text.");
    return std::nullopt;
}

QString waitingForPagesStatus(bool visual)
{
    return visual ? QCoreApplication::translate("ContentDecisions", "Waiting for a visible page or app in the foreground.")
                  : QCoreApplication::translate("ContentDecisions", "Waiting for accessible text in the selected pages or apps.");
}

QString storageRecoveryStatus()
{
    return QCoreApplication::translate("ContentDecisions", "Waiting for storage to recover before recording new occurrences.");
}

QString pageLimitStatus()
{
    return QCoreApplication::translate("ContentDecisions", "This watcher reached its stored page limit. Narrow its scope to continue.");
}

QString noRoomStatus()
{
    return QCoreApplication::translate("ContentDecisions", "This watcher already tracks 50 open pages. Close one to watch another.");
}

QString pageTextBudgetStatus()
{
    return QCoreApplication::translate("ContentDecisions", "This watcher already keeps too much page text. Narrow its scope to continue.");
}

QString waitingForJudgeStatus()
{
    return QCoreApplication::translate("ContentDecisions", "Waiting for the content interpreter.");
}

QString retryStatus()
{
    return QCoreApplication::translate("ContentDecisions", "Could not evaluate the whole content; retrying.");
}

QString cannotProveStatus()
{
    return QCoreApplication::translate("ContentDecisions", "This reading does not prove the condition; waiting for the content to change.");
}

QString visualStatus(bool active, std::optional<qint64> alertRepeats, double spacing, bool wholePage)
{
    if (active && alertRepeats) {
        const QString n = QString::number(std::max<qint64>(*alertRepeats, 1));
        return QCoreApplication::translate("ContentDecisions", "Explicit content on screen · up to %1 alert(s) while it stays.")
            .arg(n);
    }
    if (active) {
        const QString w = QString::number(qint64(std::trunc(spacing)));
        return QCoreApplication::translate("ContentDecisions", "Explicit content on screen · alerting every %1 s until you leave.")
            .arg(w);
    }
    return wholePage ? QCoreApplication::translate("ContentDecisions",
                                                   "Analyzing the whole page on this computer without uploading captures.")
                     : QCoreApplication::translate("ContentDecisions",
                                                   "Analyzing what is on screen on this computer without uploading captures.");
}

QString visualReason(const QSet<VisualKind> &kinds, bool offscreenOnly)
{
    static const std::pair<VisualKind, const char16_t *> labels[] = {
        {VisualKind::video, u"\U0001F3AC"},
        {VisualKind::gif, u"\U0001F39E\uFE0F"},
        {VisualKind::photo, u"\U0001F4F7"},
    };
    QStringList kept;
    for (const auto &[kind, label] : labels) {
        if (kinds.contains(kind))
            kept.append(QString::fromUtf16(label));
    }
    if (kept.isEmpty())
        return QString::fromUtf16(u"\U0001F51E");
    QString reason = kept.join(QLatin1Char(' '));
    if (offscreenOnly)
        reason += QCoreApplication::translate("ContentDecisions", " off screen");
    return reason;
}

std::optional<QString> oldestClosedPage(const std::map<QString, StoredPageState> &pageContents, const QSet<QString> &currentIDs)
{
    std::optional<QString> oldest;
    double oldestAt = 0;
    for (const auto &[pageID, stored] : pageContents) {
        if (currentIDs.contains(pageID))
            continue;
        const double at = stored.observedAt().value_or(-INFINITY);
        if (!oldest || at < oldestAt) {
            oldest = pageID;
            oldestAt = at;
        }
    }
    return oldest;
}

std::optional<QStringList> textRoom(const std::map<QString, StoredPageState> &pageContents, const QString &pageID, const QString &source,
                                    const QSet<QString> &currentIDs)
{
    struct Closed
    {
        double at;
        QString id;
        qsizetype bytes;
    };
    std::vector<Closed> closed;
    qsizetype bytes = source.toUtf8().size();
    for (const auto &[id, stored] : pageContents) {
        if (id == pageID)
            continue;
        const qsizetype size = stored.sourceBytes();
        bytes += size;
        if (!currentIDs.contains(id))
            closed.push_back({stored.observedAt().value_or(-INFINITY), id, size});
    }
    // Oldest first; among equals, the first met.
    std::stable_sort(closed.begin(), closed.end(), [](const Closed &a, const Closed &b) { return a.at < b.at; });
    QStringList evicted;
    for (const Closed &page : closed) {
        if (bytes <= pageTextBudget)
            break;
        bytes -= page.bytes;
        evicted << page.id;
    }
    if (bytes > pageTextBudget)
        return std::nullopt;
    return evicted;
}

LineVerdict judgeLines(const std::optional<LocalMatch> &rule, const QString &source,
                       const std::optional<QString> &previousSource, const std::optional<QStringList> &announced,
                       const LineIdentity::SeenLines &seen, const QString &scope, const QString &readingText,
                       bool answered)
{
    using namespace LineIdentity;
    LineVerdict verdict;
    if (!rule) {
        verdict.announced = announced;
        verdict.matched = answered;
        return verdict;
    }
    const QStringList lines = rule->termLines(source);
    if (lines.isEmpty() && !announced) {
        verdict.matched = answered;
        return verdict;
    }
    const QStringList previous = previousSource ? rule->termLines(*previousSource) : QStringList();
    QStringList known;
    if (announced) {
        known = *announced;
    } else {
        for (const QString &line : previous)
            known.append(lineDigest(line));
    }
    const QSet<QString> knownSet(known.cbegin(), known.cend());

    const QStringList gone = goneLines(previous, lines);
    const QStringList fresh = newLines(lines, knownSet, gone);
    const QStringList unseen = unseenLines(fresh, scope, seen);
    verdict.seenKeys = lineKeys(lines, scope);

    QStringList matchingItems;
    try {
        matchingItems = rule->matching(source, std::nullopt, true);
    } catch (const std::exception &) {
    }
    if (previousSource && !matchingItems.isEmpty() && !unseen.isEmpty()) {
        verdict.matched = true;
        verdict.shown = shownLine(unseen.first(), readingText, *rule);
        verdict.line = lineOf(unseen.first(), readingText);
    }

    QStringList list;
    QSet<QString> listed;
    for (const QString &digest : known) {
        if (!listed.contains(digest)) {
            listed.insert(digest);
            list.append(digest);
        }
    }
    for (const QString &line : fresh)
        list.append(lineDigest(line));
    if (list.size() > announcedLimit)
        list = list.mid(list.size() - announcedLimit);
    verdict.announced = std::move(list);
    return verdict;
}

QString lineScope(const OpenPage &page)
{
    if (page.isNotifications())
        return page.url.text();
    const QString host = QUrl(page.url.text()).host();
    return host.isEmpty() ? page.url.text() : host;
}

QString view(const OpenPage &page)
{
    if (page.isNotifications())
        return QStringLiteral("notifications:") + QUrl(page.url.text()).host();
    if (page.isAppWindow())
        return QStringLiteral("app");
    return QStringLiteral("page");
}

} // namespace ContentDecisions
