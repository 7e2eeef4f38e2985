#include "api/CredentialRequest.h"

#include "api/AddressText.h"
#include "api/UrlText.h"
#include "platform/JsonFields.h"
#include "platform/Text.h"

namespace {

bool isNewlineCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool CredentialRequest::isSupported() const
{
    static const Text::Regex namePattern(QStringLiteral("^[A-Z][A-Z0-9_]{1,63}$"));
    if (!namePattern.contains(name))
        return false;

    const auto origin = UrlText::parse(allowedOrigin);
    if (!origin || origin->scheme != QLatin1String("https") || !origin->host || origin->user || origin->password
        || origin->query || origin->fragment)
        return false;
    if (!origin->path.isEmpty() && origin->path != QLatin1String("/"))
        return false;

    if (documentationUrl) {
        const auto docs = UrlText::parse(*documentationUrl);
        if (!docs || docs->scheme != QLatin1String("https") || !docs->host || docs->user || docs->password
            || docs->query)
            return false;
    }
    return !service.isEmpty();
}

std::optional<QString> CredentialRequest::value(const QString &text) const
{
    const QString trimmed = Text::trimmed(text);
    QString candidate;
    const QString prefix = name + QLatin1Char('=');
    if (trimmed.startsWith(prefix)) {
        candidate = Text::trimmedKeepingNewlines(trimmed.mid(prefix.size()));
        if (candidate.size() > 1) {
            const QChar first = candidate.front();
            if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && candidate.back() == first)
                candidate = candidate.mid(1, candidate.size() - 2);
        }
    } else {
        candidate = trimmed;
    }
    if (candidate.isEmpty() || candidate.toUtf8().size() > 4096)
        return std::nullopt;
    for (const QChar c : candidate) {
        if (isNewlineCharacter(c))
            return std::nullopt;
    }
    return candidate;
}

namespace {


constexpr auto credentialRequestFields = json::fields(
    json::field("service", &CredentialRequest::service),
    json::field("name", &CredentialRequest::name),
    json::field("allowedOrigin", &CredentialRequest::allowedOrigin),
    json::field("label", &CredentialRequest::label),
    json::field<AddressText>("documentationUrl", &CredentialRequest::documentationUrl),
    json::field("permissions", &CredentialRequest::permissions),
    json::field("where", &CredentialRequest::whereToFind));

} // namespace

void fromJson(const Json &j, CredentialRequest &request)
{
    json::readFields(j, request, credentialRequestFields);
}
