#include "api/ConnectionOffer.h"

void fromJson(const Json &j, ConnectionOffer &offer)
{
    const QString kind = json::required<QString>(j, "kind");
    if (kind == QLatin1String("browser_site_visit")) {
        ConnectionOffer::SiteVisit visit;
        visit.request = json::decode<SiteVisitRequest>(j);
        visit.choosesPage = json::optional<bool>(j, "choosesPage");
        offer.value = visit;
    } else {
        offer.value = ConnectionOffer::ChatWord{json::decode<PrivateChatRequest>(j)};
    }
}
