#include "api/SiteVisitRequest.h"

#include <QCoreApplication>

QString SiteVisitRequest::scope() const
{
    if (allApps.value_or(false)) {
        return allSites.value_or(false) ? QCoreApplication::translate("SiteVisitScope", "any page/app · except Tollbeck")
                                        : QCoreApplication::translate("SiteVisitScope", "any app · except Tollbeck");
    }
    std::optional<QString> appPart;
    if (app)
        appPart = QCoreApplication::translate("SiteVisitScope", "%1 app").arg(*app);
    const QStringList hostList = hosts();
    if (hostList.isEmpty() && appPart)
        return *appPart;
    const QString sites = hostList.isEmpty() ? QCoreApplication::translate("SiteVisitScope",
                                                                           "any site") : hostList.join(QStringLiteral(", "));
    QString browserPart = QCoreApplication::translate("SiteVisitScope", "any browser");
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
