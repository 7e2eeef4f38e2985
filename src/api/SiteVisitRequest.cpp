#include "api/SiteVisitRequest.h"

#include "platform/JsonFields.h"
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

constexpr auto siteVisitRequestFields = json::fields(
    json::field("host", &SiteVisitRequest::host),
    json::field("alsoHosts", &SiteVisitRequest::alsoHosts),
    json::field("contains", &SiteVisitRequest::contains),
    json::field("alsoContains", &SiteVisitRequest::alsoContains),
    json::field("browser", &SiteVisitRequest::browser),
    json::field("app", &SiteVisitRequest::app),
    json::field("allSites", &SiteVisitRequest::allSites),
    json::field("allApps", &SiteVisitRequest::allApps),
    json::field("localMatch", &SiteVisitRequest::localMatch),
    json::field("color", &SiteVisitRequest::color),
    json::field("soundKey", &SiteVisitRequest::soundKey),
    json::field("audioAssetIds", &SiteVisitRequest::audioAssetIds),
    json::field("soundCategory", &SiteVisitRequest::soundCategory),
    json::field("durationMs", &SiteVisitRequest::durationMs),
    json::field("volume", &SiteVisitRequest::volume),
    json::field("semanticRequest", &SiteVisitRequest::semanticRequest),
    json::field("matchingDescription", &SiteVisitRequest::matchingDescription),
    json::field("name", &SiteVisitRequest::name),
    json::field("observation", &SiteVisitRequest::observation),
    json::field("visualDetector", &SiteVisitRequest::visualDetector),
    json::field("visualScope", &SiteVisitRequest::visualScope),
    json::field("alertRepeats", &SiteVisitRequest::alertRepeats),
    json::field("operation", &SiteVisitRequest::operation));

void fromJson(const Json &j, SiteVisitRequest &r)
{
    json::object(j);
    r = SiteVisitRequest{};
    json::readFields(j, r, siteVisitRequestFields);
}

Json toJson(const SiteVisitRequest &r)
{
    return json::writeFields(r, siteVisitRequestFields);
}
