#include "api/PrivateChatRequest.h"

#include "api/UrlText.h"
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

void fromJson(const Json &j, PrivateChatRequest &request)
{
    request.url = json::required<QString>(j, "url");
    if (!UrlText::parse(request.url))
        throw DecodeError("url", "not an address");
    request.word = json::required<QString>(j, "word");
    request.color = json::required<QString>(j, "color");
    request.soundKey = json::optional<QString>(j, "soundKey");
    request.audioAssetIds = json::optional<QStringList>(j, "audioAssetIds");
    request.durationMs = json::optional<qint64>(j, "durationMs");
}

Json toJson(const PrivateChatRequest &request)
{
    Json j = Json::object();
    json::put(j, "url", request.url);
    json::put(j, "word", request.word);
    json::put(j, "color", request.color);
    json::put(j, "soundKey", request.soundKey);
    json::put(j, "audioAssetIds", request.audioAssetIds);
    json::put(j, "durationMs", request.durationMs);
    return j;
}
