#include "api/Plans.h"

#include "platform/JsonFields.h"

constexpr auto planLimitsFields = json::fields(
    json::field("activeRules", &PlanLimits::activeRules),
    json::field("keptPages", &PlanLimits::keptPages),
    json::field("aiParsesPerMonth", &PlanLimits::aiParsesPerMonth),
    json::field("devices", &PlanLimits::devices),
    json::field("historyDays", &PlanLimits::historyDays));

void fromJson(const Json &j, PlanLimits &limits)
{
    json::readFields(j, limits, planLimitsFields);
}

constexpr auto usageStatusFields = json::fields(
    json::field("plan", &UsageStatus::plan),
    json::field("activeRules", &UsageStatus::activeRules),
    json::field("billingAvailable", &UsageStatus::billingAvailable),
    json::field("billingUrl", &UsageStatus::billingUrl),
    json::field("limits", &UsageStatus::limits));

void fromJson(const Json &j, UsageStatus &usage)
{
    json::readFields(j, usage, usageStatusFields);
}

constexpr auto pricesFields = json::fields(
    json::field("month", &PlanCatalog::Prices::month),
    json::field("year", &PlanCatalog::Prices::year));

void fromJson(const Json &j, PlanCatalog::Prices &prices)
{
    json::readFields(j, prices, pricesFields);
}

constexpr auto planFields = json::fields(
    json::field("plan", &PlanCatalog::Plan::plan),
    json::field("name", &PlanCatalog::Plan::name),
    json::field("limits", &PlanCatalog::Plan::limits),
    json::field("prices", &PlanCatalog::Plan::prices));

void fromJson(const Json &j, PlanCatalog::Plan &plan)
{
    json::readFields(j, plan, planFields);
}

constexpr auto planCatalogFields = json::fields(
    json::field("currency", &PlanCatalog::currency),
    json::field("plans", &PlanCatalog::plans));

void fromJson(const Json &j, PlanCatalog &catalog)
{
    json::readFields(j, catalog, planCatalogFields);
}
