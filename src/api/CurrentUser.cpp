#include "api/CurrentUser.h"

#include "platform/JsonFields.h"

constexpr auto intentModelsFields = json::fields(
    json::field("fast", &CurrentUser::IntentModels::fast),
    json::field("smart", &CurrentUser::IntentModels::smart),
    json::field("reasoningEffort", &CurrentUser::IntentModels::reasoningEffort),
    json::field("navigation", &CurrentUser::IntentModels::navigation),
    json::field("navigationThinking", &CurrentUser::IntentModels::navigationThinking));

void fromJson(const Json &j, CurrentUser::IntentModels &models)
{
    json::readFields(j, models, intentModelsFields);
}

constexpr auto currentUserFields = json::fields(
    json::field("id", &CurrentUser::id),
    json::field("email", &CurrentUser::email),
    json::field("intentModels", &CurrentUser::intentModels));

void fromJson(const Json &j, CurrentUser &user)
{
    json::readFields(j, user, currentUserFields);
}
