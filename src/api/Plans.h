#pragma once

#include "platform/Json.h"

#include <QList>
#include <QString>

#include <optional>

// What a plan allows.
struct PlanLimits
{
    qint64 activeRules = 0;
    std::optional<qint64> keptPages;
    std::optional<qint64> aiParsesPerMonth;
    std::optional<qint64> devices;
    std::optional<qint64> historyDays;
    bool operator==(const PlanLimits &) const = default;
};

// The account's plan and what it uses now ("/v1/usage").
struct UsageStatus
{
    QString plan;
    qint64 activeRules = 0;
    bool billingAvailable = false;
    std::optional<QString> billingUrl;
    PlanLimits limits;
    bool operator==(const UsageStatus &) const = default;
};

// The plans on offer ("/v1/plans"). Prices are in hundredths of `currency` (an ISO 4217 code in any
// letter case).
struct PlanCatalog
{
    struct Prices
    {
        qint64 month = 0;
        qint64 year = 0;
        bool operator==(const Prices &) const = default;
    };
    struct Plan
    {
        QString plan; // also the plan's identity
        QString name;
        PlanLimits limits;
        std::optional<Prices> prices; // absent: free
        const QString &id() const { return plan; }
        bool operator==(const Plan &) const = default;
    };

    QString currency;
    QList<Plan> plans;
    bool operator==(const PlanCatalog &) const = default;
};

void fromJson(const Json &json, PlanLimits &limits);
void fromJson(const Json &json, UsageStatus &usage);
void fromJson(const Json &json, PlanCatalog &catalog);
void fromJson(const Json &json, PlanCatalog::Plan &plan);
void fromJson(const Json &json, PlanCatalog::Prices &prices);
