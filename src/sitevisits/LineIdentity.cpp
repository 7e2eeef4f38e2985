#include "sitevisits/LineIdentity.h"

#include "platform/Text.h"
#include "sitevisits/PageContent.h"

#include <QCryptographicHash>

#include <algorithm>

namespace LineIdentity {
namespace {

// Lower-cased characters, each in composed form so that canonically equivalent ones compare equal.
QStringList foldedCharacters(const QString &text)
{
    QStringList out = Text::characters(text.toLower());
    for (QString &c : out)
        c = c.normalized(QString::NormalizationForm_C);
    return out;
}

QHash<QString, int> pairCounts(const QStringList &chars)
{
    QHash<QString, int> counts;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i)
        ++counts[chars.at(i) + QChar(0) + chars.at(i + 1)];
    return counts;
}

} // namespace

QString lineDigest(const QString &line)
{
    const QByteArray digest = QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(6).toHex());
}

QString lineKey(const QString &scope, const QString &line)
{
    return scope + QLatin1Char('\n') + lineDigest(line);
}

QStringList lineKeys(const QStringList &lines, const QString &scope)
{
    QStringList keys;
    keys.reserve(lines.size());
    for (const QString &line : lines)
        keys.append(lineKey(scope, line));
    return keys;
}

bool sameLine(const QString &a, const QString &b)
{
    const QStringList x = foldedCharacters(a);
    const QStringList y = foldedCharacters(b);
    const qsizetype shorter = std::min(x.size(), y.size());
    if (shorter < 2 || std::abs(x.size() - y.size()) > (4 * shorter) / 10)
        return canonicallyEqual(a, b);

    const QHash<QString, int> px = pairCounts(x);
    const QHash<QString, int> py = pairCounts(y);
    qsizetype common = 0;
    for (auto it = px.cbegin(); it != px.cend(); ++it)
        common += std::min(it.value(), py.value(it.key(), 0));
    if (2.0 * double(common) / double((x.size() - 1) + (y.size() - 1)) >= 0.9)
        return true;

    qsizetype prefix = 0;
    while (prefix < shorter && x.at(prefix) == y.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter && x.at(x.size() - 1 - suffix) == y.at(y.size() - 1 - suffix))
        ++suffix;
    return double(std::max(prefix, suffix)) / double(shorter) >= 0.7;
}

void seeLines(SeenLines &seen, const QStringList &keys, double at)
{
    for (const QString &key : keys)
        seen.insert(key, at);
    if (seen.size() <= seenLimit)
        return;
    QList<std::pair<double, QString>> byDate;
    byDate.reserve(seen.size());
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        byDate.append({it.value(), it.key()});
    std::sort(byDate.begin(), byDate.end(), [](const auto &l, const auto &r) { return l.first > r.first; });
    SeenLines kept;
    kept.reserve(seenKept);
    for (qsizetype i = 0; i < seenKept; ++i)
        kept.insert(byDate.at(i).second, byDate.at(i).first);
    seen = std::move(kept);
}

bool speak(Speakers &speakers, const QString &key, const QUuid &watcher, double at, double window)
{
    const auto last = speakers.constFind(key);
    if (last != speakers.cend() && last->watcher != watcher && at - last->at < window)
        return false;
    if (speakers.size() > speakersPruneAbove)
        speakers.removeIf([at](const auto &entry) { return at - entry.value().at >= speakerMemory; });
    speakers.insert(key, {watcher, at});
    return true;
}

QString fitting(const QString &text, const std::optional<LocalMatch> &rule)
{
    if (!rule || text.size() <= fittingLimit || Text::length(text) <= fittingLimit)
        return text;
    const QStringList pieces = Text::lines(text);
    QStringList kept{pieces.first()};
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (rule->mentions(pieces.at(i)))
            kept.append(pieces.at(i));
    }
    return kept.join(QLatin1Char('\n'));
}

std::optional<QString> lineOf(const QString &key, const QString &text)
{
    for (const QString &piece : Text::lines(text)) {
        const QString line = Text::trimmedKeepingNewlines(piece);
        if (LocalMatch::normalized(line) != key)
            continue;
        if (line.isEmpty())
            break;
        return line;
    }
    return std::nullopt;
}

std::optional<QString> shownLine(const QString &key, const QString &text, const LocalMatch &rule)
{
    const std::optional<QString> line = lineOf(key, text);
    if (!line)
        return rule.term(key);
    if (line->size() <= shownLimit || Text::length(*line) <= shownLimit)
        return line;
    return Text::prefix(*line, shownLimit - 1) + QChar(0x2026);
}

QStringList goneLines(const QStringList &previous, const QStringList &current)
{
    const QSet<QString> now(current.cbegin(), current.cend());
    QStringList gone;
    for (const QString &line : previous) {
        if (!now.contains(line))
            gone.append(line);
    }
    return gone;
}

QStringList newLines(const QStringList &current, const QSet<QString> &knownDigests, const QStringList &gone)
{
    QStringList fresh;
    for (const QString &line : current) {
        if (knownDigests.contains(lineDigest(line)))
            continue;
        if (std::none_of(gone.cbegin(), gone.cend(), [&line](const QString &g) { return sameLine(g, line); }))
            fresh.append(line);
    }
    return fresh;
}

QStringList unseenLines(const QStringList &lines, const QString &scope, const SeenLines &seen)
{
    QStringList unseen;
    for (const QString &line : lines) {
        if (!seen.contains(lineKey(scope, line)))
            unseen.append(line);
    }
    return unseen;
}

QString firstLine(const QString &text)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'));
    return feed < 0 ? text : text.left(feed);
}

} // namespace LineIdentity
