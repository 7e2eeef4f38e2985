#include "api/AppConfig.h"

#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLocale>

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

// A value of the user defaults as a setting's text: a text as it is, a number as its decimal text;
// nothing for any other kind.
std::optional<QString> storedText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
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
        if (const auto text = storedText(sources.defaults->value(key)))
            return present(*text);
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
    if (const auto base = setting(QStringLiteral("HKW_API_BASE_URL"), sources)) {
        const QUrl url(*base, QUrl::StrictMode);
        if (url.isValid())
            config.apiBaseURL = url;
    }
    config.firebaseApiKey = setting(QStringLiteral("HKW_FIREBASE_API_KEY"), sources);
    config.googleClientId = setting(QStringLiteral("HKW_GOOGLE_CLIENT_ID"), sources);
    config.devUserSub = setting(QStringLiteral("HKW_DEV_USER_SUB"), sources);
    // A built-in credential is a setting with the same default.
    if (const auto token = setting(QStringLiteral("HKW_DEV_ACCESS_TOKEN"), sources))
        config.devAccessToken = *token;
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
    return QCoreApplication::translate("AppConfig", "The server address (HKW_API_BASE_URL) must begin with https://.");
}
