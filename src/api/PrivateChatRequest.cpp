#include "api/PrivateChatRequest.h"

#include "api/AddressText.h"
#include "api/UrlText.h"
#include "platform/JsonFields.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>

namespace {

QStringList hostList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

} // namespace

QStringList PrivateChatRequest::assistantHosts()
{
    const QString fromEnvironment = qEnvironmentVariable("HKW_PRIVATE_CHAT_HOSTS");
    if (!fromEnvironment.trimmed().isEmpty())
        return hostList(fromEnvironment);
    if (const auto stored = UserDefaults::standard().string(QStringLiteral("hkw.privateChatHosts")))
        return hostList(*stored);
    return {};
}

bool PrivateChatRequest::isSupported() const
{
    const auto address = UrlText::parse(url);
    if (!address || address->scheme != QLatin1String("https"))
        return false;
    if (!address->host || !assistantHosts().contains(*address->host))
        return false;
    if (address->user || address->password || address->port || address->query || address->fragment)
        return false;
    static const Text::Regex pathPattern(QStringLiteral("^/c/[A-Za-z0-9-]+$"));
    if (!pathPattern.contains(address->decodedPath()))
        return false;
    if (Text::trimmed(word).isEmpty() || Text::length(word) > 100)
        return false;
    static const Text::Regex colorPattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return colorPattern.contains(color);
}

std::optional<PrivateChatRequest> PrivateChatRequest::parse(const QString &text, const QStringList &context)
{
    static const Text::Regex addressPattern(QStringLiteral("https://[^\\s<>\"']+"));
    static const Text::Regex quotedPattern(QStringLiteral("[\"\u201C]([^\"\u201D]{1,100})[\"\u201D]"));
    if (!addressPattern.isValid() || !quotedPattern.isValid())
        return std::nullopt;

    const QList<Text::Regex::Match> addresses = addressPattern.allMatches((QStringList(context) << text).join(QLatin1Char('\n')));
    if (addresses.isEmpty())
        return std::nullopt;
    const QString address = addresses.last().captured();
    if (!UrlText::parse(address))
        return std::nullopt;

    const QString lower = text.toLower();
    const bool asksForWord = lower.contains(QLatin1String("word")) || lower.contains(QLatin1String("palavra"))
                             || lower.contains(QLatin1String("phrase")) || lower.contains(QLatin1String("frase"));
    if (!asksForWord)
        return std::nullopt;
    const std::optional<Text::Regex::Match> quoted = quotedPattern.firstMatch(text);
    if (!quoted)
        return std::nullopt;
    const QString word = Text::trimmed(quoted->captured(1)).normalized(QString::NormalizationForm_C);
    if (word.isEmpty())
        return std::nullopt;

    PrivateChatRequest request;
    request.url = address;
    request.word = word;
    const bool blue = lower.contains(QLatin1String("blue")) || lower.contains(QLatin1String("azul"));
    request.color = blue ? QStringLiteral("#2563EB") : QStringLiteral("#DC2626");
    if (!request.isSupported())
        return std::nullopt;
    return request;
}

namespace {


constexpr auto privateChatRequestFields = json::fields(
    json::field<AddressText>("url", &PrivateChatRequest::url),
    json::field("word", &PrivateChatRequest::word),
    json::field("color", &PrivateChatRequest::color),
    json::field("soundKey", &PrivateChatRequest::soundKey),
    json::field("audioAssetIds", &PrivateChatRequest::audioAssetIds),
    json::field("durationMs", &PrivateChatRequest::durationMs));

} // namespace

void fromJson(const Json &j, PrivateChatRequest &request)
{
    json::readFields(j, request, privateChatRequestFields);
}

Json toJson(const PrivateChatRequest &request)
{
    return json::writeFields(request, privateChatRequestFields);
}
