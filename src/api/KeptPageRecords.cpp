#include "api/KeptPageRecords.h"

#include "platform/JsonFields.h"

constexpr auto pageGroundingFields = json::fields(
    json::field("anchor", &PageGrounding::anchor),
    json::field("terms", &PageGrounding::terms),
    json::field("operation", &PageGrounding::operation),
    json::field("localMatch", &PageGrounding::localMatch));

void fromJson(const Json &j, PageGrounding &grounding)
{
    json::readFields(j, grounding, pageGroundingFields);
}

constexpr auto pageGroundingOutcomeFields = json::fields(
    json::field("grounding", &PageGroundingOutcome::grounding),
    json::field("go", &PageGroundingOutcome::go));

void fromJson(const Json &j, PageGroundingOutcome &outcome)
{
    json::readFields(j, outcome, pageGroundingOutcomeFields);
}

constexpr auto pageSessionCookieFields = json::fields(
    json::field("name", &PageSessionCookie::name),
    json::field("value", &PageSessionCookie::value),
    json::field("domain", &PageSessionCookie::domain),
    json::field("path", &PageSessionCookie::path),
    json::field("expires", &PageSessionCookie::expires),
    json::field("httpOnly", &PageSessionCookie::httpOnly),
    json::field("secure", &PageSessionCookie::secure),
    json::field("sameSite", &PageSessionCookie::sameSite));

Json toJson(const PageSessionCookie &cookie)
{
    return json::writeFields(cookie, pageSessionCookieFields);
}

constexpr auto pageSessionStorageFields = json::fields(
    json::field("origin", &PageSessionStorage::origin),
    json::field("local", &PageSessionStorage::local),
    json::field("session", &PageSessionStorage::session));

void fromJson(const Json &j, PageSessionStorage &storage)
{
    json::readFields(j, storage, pageSessionStorageFields);
}

Json toJson(const PageSessionStorage &storage)
{
    return json::writeFields(storage, pageSessionStorageFields);
}

constexpr auto pageSessionStepFields = json::fields(
    json::field("place", &PageSessionStep::place),
    json::field("label", &PageSessionStep::label));

void fromJson(const Json &j, PageSessionStep &step)
{
    json::readFields(j, step, pageSessionStepFields);
}

Json toJson(const PageSessionStep &step)
{
    return json::writeFields(step, pageSessionStepFields);
}
