#include "api/CurrentUser.h"

void fromJson(const Json &j, CurrentUser::IntentModels &models)
{
    json::object(j);
    models.fast = json::required<QString>(j, "fast");
    models.smart = json::required<QString>(j, "smart");
    models.reasoningEffort = json::optional<QString>(j, "reasoningEffort");
    models.navigation = json::optional<QString>(j, "navigation");
    models.navigationThinking = json::optional<QString>(j, "navigationThinking");
}

void fromJson(const Json &j, CurrentUser &user)
{
    json::object(j);
    user.id = json::required<QString>(j, "id");
    user.email = json::optional<QString>(j, "email");
    user.intentModels = json::optional<CurrentUser::IntentModels>(j, "intentModels");
}
