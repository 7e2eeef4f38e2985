#include "api/KeptPageRecords.h"

void fromJson(const Json &j, PageGrounding &grounding)
{
    grounding.anchor = json::required<QString>(j, "anchor");
    grounding.terms = json::required<QStringList>(j, "terms");
    grounding.operation = json::required<QString>(j, "operation");
    grounding.localMatch = json::required<LocalMatch>(j, "localMatch");
}

void fromJson(const Json &j, PageGroundingOutcome &outcome)
{
    outcome.grounding = json::optional<PageGrounding>(j, "grounding");
    outcome.go = json::optional<QString>(j, "go");
}

Json toJson(const PageSessionCookie &cookie)
{
    Json j = Json::object();
    json::put(j, "name", cookie.name);
    json::put(j, "value", cookie.value);
    json::put(j, "domain", cookie.domain);
    json::put(j, "path", cookie.path);
    json::put(j, "expires", cookie.expires);
    json::put(j, "httpOnly", cookie.httpOnly);
    json::put(j, "secure", cookie.secure);
    json::put(j, "sameSite", cookie.sameSite);
    return j;
}

void fromJson(const Json &j, PageSessionStorage &storage)
{
    storage.origin = json::required<QString>(j, "origin");
    storage.local = json::required<QList<QStringList>>(j, "local");
    storage.session = json::required<QList<QStringList>>(j, "session");
}

Json toJson(const PageSessionStorage &storage)
{
    Json j = Json::object();
    json::put(j, "origin", storage.origin);
    json::put(j, "local", storage.local);
    json::put(j, "session", storage.session);
    return j;
}

void fromJson(const Json &j, PageSessionStep &step)
{
    step.place = json::required<QString>(j, "place");
    step.label = json::required<QString>(j, "label");
}

Json toJson(const PageSessionStep &step)
{
    Json j = Json::object();
    json::put(j, "place", step.place);
    json::put(j, "label", step.label);
    return j;
}
