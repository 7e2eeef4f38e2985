#pragma once

#include "api/LocalMatch.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>

// Content watchers alert on lines: a line of page text that the watcher's rule matches and that was not
// announced before. These are the pieces that tell one line from another: a short digest, a key that scopes
// it to a site, a loose sameness under which a slightly edited line is still the old one, the bounded memory
// of the keys a watcher has seen, which watcher may speak for a page, and the line an alert shows.
namespace LineIdentity {

// Keys a watcher has seen, with when each was seen last.
using SeenLines = QHash<QString, double>;

// The last watcher allowed to speak for a key, and when.
struct Speaker
{
    QUuid watcher;
    double at = 0;
};
using Speakers = QHash<QString, Speaker>;

constexpr qsizetype seenLimit = 4'000;
constexpr qsizetype seenKept = 3'000;
constexpr qsizetype speakersPruneAbove = 500;
constexpr double speakerMemory = 600;
constexpr qsizetype fittingLimit = 20'000;
constexpr qsizetype shownLimit = 140;

// Twelve lower-case hexadecimal digits: the first 6 bytes of the SHA-256 of the line's UTF-8 bytes as given.
QString lineDigest(const QString &line);
// The scope (a host, or a whole address), a line feed and the digest.
QString lineKey(const QString &scope, const QString &line);
QStringList lineKeys(const QStringList &lines, const QString &scope);

// Whether two lines count as the same line, a few characters edited or not.
bool sameLine(const QString &a, const QString &b);

// Marks the keys seen at `at`; above 4,000 keys, keeps the 3,000 seen most recently.
void seeLines(SeenLines &seen, const QStringList &keys, double at);
// Whether `watcher` may speak for `key` now: not when another watcher did less than `window` seconds ago.
// A watcher allowed to speak becomes the key's speaker.
bool speak(Speakers &speakers, const QString &key, const QUuid &watcher, double at, double window);

// A text of more than 20,000 characters, judged by a rule, cut to its first line and the lines the rule
// mentions; any other text as it is.
QString fitting(const QString &text, const std::optional<LocalMatch> &rule);
// The line of `text` whose normalised form is `key`, trimmed; nothing when there is none.
std::optional<QString> lineOf(const QString &key, const QString &text);
// That line, at most 140 characters; else the rule's term for the key.
std::optional<QString> shownLine(const QString &key, const QString &text, const LocalMatch &rule);

// Lines of `previous` that `current` no longer has, in their order.
QStringList goneLines(const QStringList &previous, const QStringList &current);
// Lines of `current` whose digest is not known and that are not an edit of a gone line.
QStringList newLines(const QStringList &current, const QSet<QString> &knownDigests, const QStringList &gone);
// Lines whose key under `scope` the watcher has not seen.
QStringList unseenLines(const QStringList &lines, const QString &scope, const SeenLines &seen);
// Whether some page state is kept for a page that is not among the current ones.
template<typename State>
bool hasStalePageState(const std::map<QString, State> &pageContents, const QSet<QString> &currentIDs)
{
    for (const auto &entry : pageContents) {
        if (!currentIDs.contains(entry.first))
            return true;
    }
    return false;
}
// The text up to its first line feed.
QString firstLine(const QString &text);

} // namespace LineIdentity
