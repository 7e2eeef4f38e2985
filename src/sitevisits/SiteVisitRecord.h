#pragma once

#include "api/SiteVisitRequest.h"
#include "platform/Json.h"
#include "sitevisits/PageContent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>

// Times here are wall-clock seconds since 1970 (as Clock::now() gives them); the stored documents write
// them as seconds since 2001-01-01 00:00:00 UTC, and identifiers as upper-case UUID texts.

// One watcher of this computer as the store keeps it: its definition, its counters, the addresses it has
// announced, what it remembers of each watched page, and its link to a server device watcher.
struct SiteVisitRecord
{
    static constexpr double memorySpan = 43'200.0; // 12 hours
    static constexpr int memoryLimit = 2'000;

    QUuid id;
    SiteVisitRequest request;
    bool active = true;
    qint64 visits = 0;
    std::optional<double> lastSeenAt;
    std::optional<double> lastVerifiedAt;
    bool present = false; // in memory only
    qint64 missed = 0;    // in memory only
    bool seeded = false;  // in memory only
    std::optional<QStringList> observedAddresses;
    std::map<QString, double> recentAddresses;
    double startedAt = 0;
    std::optional<double> observedAt;
    std::map<QString, StoredPageState> pageContents; // page identity → the page's own state
    std::optional<QString> serverRuleId;
    std::optional<QString> serverRevision;
    std::optional<QString> serverOrigin;
    bool dirty = false;

    bool operator==(const SiteVisitRecord &) const = default;

    // A new watcher: a new identifier, started now, nothing observed, not linked.
    static SiteVisitRecord make(SiteVisitRequest request, bool active, double now);

    // Remembers the addresses at `at`, then forgets those 12 hours or more older and keeps the newest 2,000.
    void remember(const QStringList &addresses, double at);
    // The addresses counted as already announced at `at`.
    QSet<QString> knownAddresses(double at) const;
    // Forgets what was observed, so that the next reading is a new baseline.
    void resetObservation();

    // The stored text of an identifier: upper-case, without braces.
    static QString idText(const QUuid &id);
};

// One visit in the local history.
struct SiteVisitEvent
{
    QUuid id;
    QString host;
    double date = 0;
    // The watcher it came from, as its alert's event names it (SiteVisitOccurrence::eventTitle); none in
    // events saved without it.
    std::optional<QString> title;
    bool operator==(const SiteVisitEvent &) const = default;
};

// One detected visit or content match, handed to the app model to raise an alert. Never stored.
struct SiteVisitOccurrence
{
    SiteVisitRequest request;
    QString url;
    double observedAt = 0;
    std::optional<double> observedUptime;
    std::optional<QString> sourceName;
    std::optional<QUuid> monitorID;
    std::optional<QString> reason;
    bool repeated = false;

    // The place shown: the source's name, else the address host (or the watcher's), without "www.".
    QString host() const;
    // What the occurrence is called: the watcher's title when it already begins with the host, else
    // the host and the title.
    QString eventTitle() const;
};

// The per-account document: every watcher of this computer and the recent visits, newest first.
struct SiteVisitSavedState
{
    QList<SiteVisitRecord> records;
    QList<SiteVisitEvent> history;
    std::optional<bool> visualWidened;
    std::optional<bool> textRulesChecked;
    // Saved watchers that could not be read: written back as they were, so that one bad entry costs
    // neither the other watchers nor itself.
    QList<Json> unreadable;
    // The same for saved visits of the history, written back after the readable ones.
    QList<Json> unreadableHistory;

    bool operator==(const SiteVisitSavedState &) const = default;

    // Throws DecodeError when the text is not a document; a record or event that cannot be read is kept
    // aside with a log line. `now` dates records saved without a start.
    static SiteVisitSavedState decode(const QString &text, double now);
    // Compact UTF-8 JSON.
    QString encode() const;
};

// Record coding: `now` is the start of a record saved without one.
SiteVisitRecord decodeRecord(const Json &json, double now);
Json toJson(const SiteVisitRecord &record);
void fromJson(const Json &json, SiteVisitEvent &event);
Json toJson(const SiteVisitEvent &event);

// Seconds since 1970 and the stored seconds since 2001.
double toReferenceSeconds(double unixSeconds);
double fromReferenceSeconds(double referenceSeconds);

// The value codec of a moment stored as seconds since 2001.
struct ReferenceSeconds
{
    static double decode(const Json &v) { return fromReferenceSeconds(json::decode<double>(v)); }
    static Json encode(double unixSeconds) { return toReferenceSeconds(unixSeconds); }
};
