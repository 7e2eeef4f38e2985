#pragma once

#include "api/LocalMatch.h"
#include "readers/OpenPage.h"
#include "sitevisits/LineIdentity.h"
#include "sitevisits/PageContent.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The decisions of content watching that need nothing but their arguments: how often a page is read, the
// status lines, which remembered page makes room for a new one, how much page text a watcher may keep, and
// which lines of a reading are new enough to announce.
namespace ContentDecisions {

constexpr int tasksPerWatcher = 4;
constexpr qsizetype pageLimit = 50;
constexpr qsizetype announcedLimit = 200;
constexpr qsizetype historyLimit = 100;
constexpr double visualInterval = 1.1;
constexpr double capturedInterval = 0.5;
constexpr double baseInterval = 0.5;
constexpr double frontAppCeiling = 2.0;
constexpr double retryDelay = 2.5;
constexpr double crossViewWindow = 5;
constexpr double visualGrace = 3;
constexpr double reloadPause = 10;
// The page text a watcher keeps, in bytes of its stored readings: the watchers of every account share one
// protected document, which must stay well under what protected storage takes in one write.
constexpr qsizetype pageTextBudget = 512 * 1024;

// Seconds from one read of a page to the next: image pages 1.1 s, pages that carry their text 0.5 s,
// others 0.5 s doubled for every 4 unchanged reads up to 4 s, and at most 2 s in the application in front.
double readInterval(bool visual, bool captured, int quietReads, bool inFrontApp);

// The status of a text watcher from whether some pages gave text and some gave none; none when neither.
std::optional<QString> textStatus(bool someReadable, bool someUnreadable);
QString waitingForPagesStatus(bool visual);
QString storageRecoveryStatus();
QString pageLimitStatus();
QString noRoomStatus();
QString pageTextBudgetStatus();
QString waitingForJudgeStatus();
QString retryStatus();
QString cannotProveStatus();
// The status of an image watcher after a verdict.
QString visualStatus(bool active, std::optional<qint64> alertRepeats, double spacing, bool wholePage);

// What an image alert says it found: the labels of video, gif and photo in that order, or the fallback
// label; " off screen" when everything found was off screen.
QString visualReason(const QSet<VisualKind> &kinds, bool offscreenOnly);

// The page whose state is the oldest (smallest observation time, the first met among equals) among the
// states of pages not in `currentIDs`; a state that cannot be read counts as the oldest.
std::optional<QString> oldestClosedPage(const std::map<QString, StoredPageState> &pageContents, const QSet<QString> &currentIDs);

// Room for keeping `source` under `pageID` within the watcher's page-text budget (the state it replaces
// not counted): the closed pages (not in `currentIDs`) whose states must go, oldest first; none when
// the text does not fit even without every closed page's state.
std::optional<QStringList> textRoom(const std::map<QString, StoredPageState> &pageContents, const QString &pageID, const QString &source,
                                    const QSet<QString> &currentIDs);

// Which rule-matched lines of a reading are new, and whether that makes the reading a match.
struct LineVerdict
{
    std::optional<QStringList> announced; // the page's new list of known line digests
    std::optional<QString> shown;         // the line the alert shows
    std::optional<QString> line;          // that line whole, when the reading holds it
    bool matched = false;
    QStringList seenKeys; // the keys of every rule-matched line of the reading, to mark seen
};
LineVerdict judgeLines(const std::optional<LocalMatch> &rule, const QString &source,
                       const std::optional<QString> &previousSource, const std::optional<QStringList> &announced,
                       const LineIdentity::SeenLines &seen, const QString &scope, const QString &readingText,
                       bool answered);

// The scope of a page's line keys: the whole address of a notification list or of an address without a
// host, else the host.
QString lineScope(const OpenPage &page);
// Where a match was seen: "notifications:" and the host, "app", or "page".
QString view(const OpenPage &page);

} // namespace ContentDecisions
