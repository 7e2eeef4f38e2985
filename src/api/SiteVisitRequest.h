#pragma once

#include "api/LocalMatch.h"
#include "platform/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a watcher that runs on this computer watches (site hosts, a search subject, the text of pages or
// application windows, images on screen), how a match is judged, and how its alert looks and sounds.
// Every field but `color` is optional; the JSON key of each field is its name.
struct SiteVisitRequest
{
    std::optional<QString> host;
    std::optional<QStringList> alsoHosts;
    std::optional<QString> contains;
    std::optional<QStringList> alsoContains;
    std::optional<QString> browser;
    std::optional<QString> app;
    std::optional<bool> allSites;
    std::optional<bool> allApps;
    std::optional<LocalMatch> localMatch;
    QString color;
    std::optional<QString> soundKey;
    std::optional<QStringList> audioAssetIds;
    std::optional<QString> soundCategory;
    std::optional<qint64> durationMs;
    std::optional<double> volume;
    std::optional<QString> semanticRequest;
    std::optional<QString> matchingDescription;
    std::optional<QString> name;
    std::optional<QString> observation;    // "navigation" (also when absent) or "page_content"
    std::optional<QString> visualDetector; // "nudity"
    std::optional<QString> visualScope;    // "page"
    std::optional<qint64> alertRepeats;
    std::optional<QString> operation;

    bool operator==(const SiteVisitRequest &) const = default;

    // `host` followed by `alsoHosts`; empty without `host`.
    QStringList hosts() const;
    // `contains` followed by `alsoContains`; empty without `contains`.
    QStringList terms() const;
    bool observesContent() const;
    bool usesVisualDetection() const;
    bool watchesWholePage() const;
    // Where the watcher looks, in the interface language ("a.com, b.com · Chrome · Slack app").
    QString scope() const;

    // The watcher's title in the interface language: its name, else what it looks for.
    QString title() const;
    // The short scope label, one wording in Portuguese whatever the interface language.
    QString label() const;
    // What the watcher reads: text only, or photos, videos and GIFs; and the longer explanation.
    QString evidenceLabel() const;
    QString evidenceDetail() const;
    // A watcher of one word, line by line, in the page text of one site.
    static SiteVisitRequest word(const QString &word, const QString &host);

    // Whether this computer can run the watcher.
    bool isSupported() const;
    // The canonical form the store keeps: hosts lower-cased and sorted, terms trimmed, lower-cased and
    // sorted, browser trimmed and lower-cased, app trimmed, colour upper-cased, no volume.
    SiteVisitRequest normalized() const;
    // The same watched condition, whatever the styling, names and repeat counts.
    bool hasSameCondition(const SiteVisitRequest &other) const;
};

void fromJson(const Json &json, SiteVisitRequest &request);
Json toJson(const SiteVisitRequest &request);
