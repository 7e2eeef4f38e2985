#include "api/SiteVisitRequest.h"

#include "platform/Lang.h"

QString SiteVisitRequest::scope() const
{
    if (allApps.value_or(false)) {
        return allSites.value_or(false) ? L::t("qualquer página/app · exceto Tollbeck", "any page/app · except Tollbeck")
                                        : L::t("qualquer app · exceto Tollbeck", "any app · except Tollbeck");
    }
    std::optional<QString> appPart;
    if (app)
        appPart = L::t(QStringLiteral("app ") + *app, *app + QStringLiteral(" app"));
    const QStringList hostList = hosts();
    if (hostList.isEmpty() && appPart)
        return *appPart;
    const QString sites = hostList.isEmpty() ? L::t("qualquer site", "any site") : hostList.join(QStringLiteral(", "));
    QString browserPart = L::t("qualquer navegador", "any browser");
    if (browser) {
        browserPart = *browser;
        if (!browserPart.isEmpty())
            browserPart[0] = browserPart.at(0).toUpper();
    }
    QString scope = sites + QStringLiteral(" · ") + browserPart;
    if (appPart)
        scope += QStringLiteral(" · ") + *appPart;
    return scope;
}
