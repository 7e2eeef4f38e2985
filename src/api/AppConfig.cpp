#include "api/AppConfig.h"

#include "api/Json.h"
#include "platform/Bundle.h"
#include "platform/Lang.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QHostAddress>

namespace {

bool isBlank(const QString &value)
{
    for (const QChar c : value) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

std::optional<QString> present(const QString &value)
{
    if (isBlank(value))
        return std::nullopt;
    return value;
}

// The information list's value for a key: nullopt when the key is not there; an empty optional inside
// when it is there without a text.
std::optional<std::optional<QString>> infoListValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json root;
    try {
        root = json::parse(file.readAll());
    } catch (const DecodeError &) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    const auto it = root.find(key.toStdString());
    if (it == root.end())
        return std::nullopt;
    if (!it->is_string())
        return std::optional<QString>();
    return std::optional<QString>(QString::fromStdString(it->get<std::string>()));
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

AppConfig::Sources AppConfig::Sources::standard()
{
    Sources sources;
    sources.environment = QProcessEnvironment::systemEnvironment();
    sources.defaults = &UserDefaults::standard();
    sources.infoList = Bundle::resource(QStringLiteral("Info.json"));
    return sources;
}

std::optional<QString> AppConfig::setting(const QString &key, const Sources &sources)
{
    if (sources.environment.contains(key))
        return present(sources.environment.value(key));
    if (sources.defaults && sources.defaults->contains(key)) {
        const auto text = sources.defaults->string(key);
        return text ? present(*text) : std::nullopt;
    }
    if (const auto info = infoListValue(sources.infoList, key))
        return *info ? present(**info) : std::nullopt;
    return std::nullopt;
}

AppConfig AppConfig::load()
{
    return load(Sources::standard());
}

AppConfig AppConfig::load(const Sources &sources)
{
    AppConfig config;
    if (const auto base = setting(QStringLiteral("HKW_API_BASE_URL"), sources))
        config.apiBaseURL = QUrl(*base, QUrl::StrictMode);
    config.devUserSub = setting(QStringLiteral("HKW_DEV_USER_SUB"), sources);
    return config;
}

std::optional<QString> AppConfig::baseURLProblem() const
{
    const QString scheme = apiBaseURL.scheme();
    const QString host = apiBaseURL.host();
    if (apiBaseURL.isValid() && !host.isEmpty()) {
        if (scheme == QLatin1String("https"))
            return std::nullopt;
        if (scheme == QLatin1String("http") && isLoopbackHost(host))
            return std::nullopt;
    }
    return L::t("O endereço do servidor (HKW_API_BASE_URL) precisa começar com https://.",
                "The server address (HKW_API_BASE_URL) must begin with https://.");
}
