#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>

// Who the signed-in account is ("/v1/me"). Its identifier keys every per-account store.
struct CurrentUser
{
    // The interpreter models the account uses; only carried, never interpreted here.
    struct IntentModels
    {
        QString fast;
        QString smart;
        std::optional<QString> reasoningEffort;
        std::optional<QString> navigation;
        std::optional<QString> navigationThinking;
    };

    QString id;
    std::optional<QString> email;
    std::optional<IntentModels> intentModels;
};

void fromJson(const Json &json, CurrentUser &user);
void fromJson(const Json &json, CurrentUser::IntentModels &models);
