#include "api/SiteVisitRequest.h"


#include "platform/Text.h"

#include <algorithm>

namespace {

const QString pageContent = QStringLiteral("page_content");
const QString navigation = QStringLiteral("navigation");

bool presentAndNotEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

bool absentOrEmpty(const std::optional<QStringList> &list)
{
    return !list || list->isEmpty();
}

// Ascending Unicode code point order (QString's own order is by UTF-16 unit).
bool codePointLess(const QString &a, const QString &b)
{
    const auto x = a.toUcs4();
    const auto y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

void sortByCodePoint(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(), codePointLess);
}

} // namespace

QStringList SiteVisitRequest::hosts() const
{
    if (!host)
        return {};
    QStringList out{*host};
    if (alsoHosts)
        out += *alsoHosts;
    return out;
}

QStringList SiteVisitRequest::terms() const
{
    if (!contains)
        return {};
    QStringList out{*contains};
    if (alsoContains)
        out += *alsoContains;
    return out;
}

bool SiteVisitRequest::observesContent() const
{
    return observation == pageContent;
}

bool SiteVisitRequest::usesVisualDetection() const
{
    return visualDetector == QLatin1String("nudity");
}

bool SiteVisitRequest::watchesWholePage() const
{
    return usesVisualDetection() && visualScope == QLatin1String("page");
}

bool SiteVisitRequest::isSupported() const
{
    const QString kind = observation.value_or(navigation);
    const bool content = kind == pageContent;

    if (visualDetector) {
        if (*visualDetector != QLatin1String("nudity") || observation != pageContent)
            return false;
        if (visualScope && *visualScope != QLatin1String("page"))
            return false;
    } else if (visualScope) {
        return false;
    }
    if (alertRepeats && (*alertRepeats < 0 || *alertRepeats > 100))
        return false;
    if (kind != navigation && kind != pageContent)
        return false;
    if (content) {
        if (!presentAndNotEmpty(semanticRequest))
            return false;
        if (!host && !presentAndNotEmpty(app) && allSites != true && allApps != true)
            return false;
    }
    if (app && !content)
        return false;
    if (allSites == true && (!content || host || !absentOrEmpty(alsoHosts)))
        return false;
    if (allApps == true && (!content || app))
        return false;
    if (!host && !presentAndNotEmpty(app) && allSites != true && allApps != true) {
        if (!presentAndNotEmpty(contains) || !presentAndNotEmpty(semanticRequest) || !absentOrEmpty(alsoHosts))
            return false;
    }
    static const Text::Regex hostPattern(
        QStringLiteral("^(?!-)[a-z0-9-]{1,63}(?<!-)(\\.(?!-)[a-z0-9-]{1,63}(?<!-)){1,4}$"));
    for (const QString &entry : hosts()) {
        if (Text::length(entry) > 253 || !hostPattern.contains(entry))
            return false;
    }
    if (contains && contains->isEmpty())
        return false;
    static const Text::Regex colorPattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return colorPattern.contains(color);
}

SiteVisitRequest SiteVisitRequest::normalized() const
{
    SiteVisitRequest out = *this;
    if (host) {
        QStringList all;
        for (const QString &entry : hosts())
            all.append(entry.toLower());
        sortByCodePoint(all);
        out.host = all.takeFirst();
        out.alsoHosts = all.isEmpty() ? std::nullopt : std::optional<QStringList>(all);
    } else {
        out.alsoHosts.reset();
    }
    if (contains)
        out.contains = Text::trimmed(*contains).toLower();
    if (alsoContains) {
        QStringList kept;
        for (const QString &term : *alsoContains) {
            const QString folded = Text::trimmed(term).toLower();
            if (!folded.isEmpty())
                kept.append(folded);
        }
        sortByCodePoint(kept);
        out.alsoContains = kept.isEmpty() ? std::nullopt : std::optional<QStringList>(kept);
    }
    if (browser)
        out.browser = Text::trimmed(*browser).toLower();
    if (app)
        out.app = Text::trimmed(*app);
    out.color = color.toUpper();
    out.volume.reset();
    return out;
}

bool SiteVisitRequest::hasSameCondition(const SiteVisitRequest &other) const
{
    const auto condition = [](const SiteVisitRequest &request) {
        SiteVisitRequest c = request.normalized();
        c.color = QStringLiteral("#000000");
        c.soundKey.reset();
        c.audioAssetIds.reset();
        c.soundCategory.reset();
        c.durationMs.reset();
        c.matchingDescription.reset();
        c.name.reset();
        c.alertRepeats.reset();
        if (!c.observation)
            c.observation = navigation;
        return c;
    };
    return condition(*this) == condition(other);
}

void fromJson(const Json &j, SiteVisitRequest &r)
{
    json::object(j);
    r = SiteVisitRequest{};
    r.host = json::optional<QString>(j, "host");
    r.alsoHosts = json::optional<QStringList>(j, "alsoHosts");
    r.contains = json::optional<QString>(j, "contains");
    r.alsoContains = json::optional<QStringList>(j, "alsoContains");
    r.browser = json::optional<QString>(j, "browser");
    r.app = json::optional<QString>(j, "app");
    r.allSites = json::optional<bool>(j, "allSites");
    r.allApps = json::optional<bool>(j, "allApps");
    r.localMatch = json::optional<LocalMatch>(j, "localMatch");
    r.color = json::required<QString>(j, "color");
    r.soundKey = json::optional<QString>(j, "soundKey");
    r.audioAssetIds = json::optional<QStringList>(j, "audioAssetIds");
    r.soundCategory = json::optional<QString>(j, "soundCategory");
    r.durationMs = json::optional<qint64>(j, "durationMs");
    r.volume = json::optional<double>(j, "volume");
    r.semanticRequest = json::optional<QString>(j, "semanticRequest");
    r.matchingDescription = json::optional<QString>(j, "matchingDescription");
    r.name = json::optional<QString>(j, "name");
    r.observation = json::optional<QString>(j, "observation");
    r.visualDetector = json::optional<QString>(j, "visualDetector");
    r.visualScope = json::optional<QString>(j, "visualScope");
    r.alertRepeats = json::optional<qint64>(j, "alertRepeats");
    r.operation = json::optional<QString>(j, "operation");
}

Json toJson(const SiteVisitRequest &r)
{
    Json j = Json::object();
    json::put(j, "host", r.host);
    json::put(j, "alsoHosts", r.alsoHosts);
    json::put(j, "contains", r.contains);
    json::put(j, "alsoContains", r.alsoContains);
    json::put(j, "browser", r.browser);
    json::put(j, "app", r.app);
    json::put(j, "allSites", r.allSites);
    json::put(j, "allApps", r.allApps);
    json::put(j, "localMatch", r.localMatch);
    json::put(j, "color", r.color);
    json::put(j, "soundKey", r.soundKey);
    json::put(j, "audioAssetIds", r.audioAssetIds);
    json::put(j, "soundCategory", r.soundCategory);
    json::put(j, "durationMs", r.durationMs);
    json::put(j, "volume", r.volume);
    json::put(j, "semanticRequest", r.semanticRequest);
    json::put(j, "matchingDescription", r.matchingDescription);
    json::put(j, "name", r.name);
    json::put(j, "observation", r.observation);
    json::put(j, "visualDetector", r.visualDetector);
    json::put(j, "visualScope", r.visualScope);
    json::put(j, "alertRepeats", r.alertRepeats);
    json::put(j, "operation", r.operation);
    return j;
}
