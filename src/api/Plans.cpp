#include "api/Plans.h"

void fromJson(const Json &j, PlanLimits &limits)
{
    json::object(j);
    limits.activeRules = json::required<qint64>(j, "activeRules");
    limits.keptPages = json::optional<qint64>(j, "keptPages");
    limits.aiParsesPerMonth = json::optional<qint64>(j, "aiParsesPerMonth");
    limits.devices = json::optional<qint64>(j, "devices");
    limits.historyDays = json::optional<qint64>(j, "historyDays");
}

void fromJson(const Json &j, UsageStatus &usage)
{
    json::object(j);
    usage.plan = json::required<QString>(j, "plan");
    usage.activeRules = json::required<qint64>(j, "activeRules");
    usage.billingAvailable = json::required<bool>(j, "billingAvailable");
    usage.billingUrl = json::optional<QString>(j, "billingUrl");
    usage.limits = json::required<PlanLimits>(j, "limits");
}

void fromJson(const Json &j, PlanCatalog::Prices &prices)
{
    json::object(j);
    prices.month = json::required<qint64>(j, "month");
    prices.year = json::required<qint64>(j, "year");
}

void fromJson(const Json &j, PlanCatalog::Plan &plan)
{
    json::object(j);
    plan.plan = json::required<QString>(j, "plan");
    plan.name = json::required<QString>(j, "name");
    plan.limits = json::required<PlanLimits>(j, "limits");
    plan.prices = json::optional<PlanCatalog::Prices>(j, "prices");
}

void fromJson(const Json &j, PlanCatalog &catalog)
{
    json::object(j);
    catalog.currency = json::required<QString>(j, "currency");
    catalog.plans = json::required<QList<PlanCatalog::Plan>>(j, "plans");
}
