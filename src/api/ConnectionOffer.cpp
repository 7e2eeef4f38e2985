#include "api/ConnectionOffer.h"

#include "platform/JsonFields.h"

namespace {

// A site visit's own key beside its request's.
constexpr auto siteVisitFields = json::fields(json::field("choosesPage", &ConnectionOffer::SiteVisit::choosesPage));

} // namespace

void fromJson(const Json &j, ConnectionOffer &offer)
{
    const QString kind = json::required<QString>(j, "kind");
    if (kind == QLatin1String("browser_site_visit")) {
        ConnectionOffer::SiteVisit visit;
        visit.request = json::decode<SiteVisitRequest>(j);
        json::readFields(j, visit, siteVisitFields);
        offer.value = visit;
    } else {
        offer.value = ConnectionOffer::ChatWord{json::decode<PrivateChatRequest>(j)};
    }
}
