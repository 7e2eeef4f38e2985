#pragma once

#include "platform/Json.h"

#include <QDateTime>
#include <QString>

// One saved alert of the account, as the server's history lists it.
struct AlertHistoryItem
{
    QString id;
    QString ruleId;
    QString title;
    QString body;
    QDateTime firedAt;

    bool operator==(const AlertHistoryItem &) const = default;
};

void fromJson(const Json &json, AlertHistoryItem &item);
Json toJson(const AlertHistoryItem &item);
