// The texts the watcher list shows for a server watcher.
#include "api/Monitor.h"

#include "api/HealthText.h"
#include "api/UrlText.h"
#include "platform/Lang.h"
#include "platform/LocaleFormat.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>

namespace {

// The web host of the X service, for the profile of a watched post.
const QString xHost = QStringLiteral("x.com");

// The components of an address's path as the platform lists them: "/" first, then each named part.
QStringList pathComponents(const UrlText &url)
{
    const QString path = url.decodedPath();
    if (path.isEmpty())
        return {};
    QStringList parts{QStringLiteral("/")};
    parts.append(path.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return parts;
}

// The account of an X address: its first named path part.
std::optional<QString> handleOf(const Monitor::Rule::Source &source)
{
    if (!source.targetUrl)
        return std::nullopt;
    const auto url = UrlText::parse(*source.targetUrl);
    if (!url)
        return std::nullopt;
    const QStringList parts = pathComponents(*url);
    if (parts.size() < 2)
        return std::nullopt;
    return parts.at(1);
}

// Host without "www." and the path unless it is only "/"; the text itself when it is no address with a host.
QString shortAddress(const QString &address)
{
    const auto url = UrlText::parse(address);
    if (!url || !url->host)
        return address;
    QString host = *url->host;
    host.remove(QStringLiteral("www."));
    const QString path = url->decodedPath();
    return path == QLatin1String("/") ? host : host + path;
}

QString addressOf(const Monitor::Rule::Source &source)
{
    if (source.targetUrl)
        return *source.targetUrl;
    return source.http ? source.http->url : QString();
}

const QHash<QString, std::pair<QString, QString>> &metricWords()
{
    static const QHash<QString, std::pair<QString, QString>> words{
        {QStringLiteral("replies"), {QStringLiteral("respostas"), QStringLiteral("replies")}},
        {QStringLiteral("likes"), {QStringLiteral("curtidas"), QStringLiteral("likes")}},
        {QStringLiteral("views"), {QStringLiteral("visualizações"), QStringLiteral("views")}},
        {QStringLiteral("comments"), {QStringLiteral("comentários"), QStringLiteral("comments")}},
        {QStringLiteral("subscribers"), {QStringLiteral("inscritos"), QStringLiteral("subscribers")}},
        {QStringLiteral("followers"), {QStringLiteral("seguidores"), QStringLiteral("followers")}},
        {QStringLiteral("stars"), {QStringLiteral("estrelas"), QStringLiteral("stars")}},
        {QStringLiteral("purchases"), {QStringLiteral("vendas"), QStringLiteral("sales")}},
        {QStringLiteral("pageviews"), {QStringLiteral("visitas"), QStringLiteral("visits")}},
        {QStringLiteral("signups"), {QStringLiteral("cadastros"), QStringLiteral("signups")}},
        {QStringLiteral("posts"), {QStringLiteral("posts"), QStringLiteral("posts")}},
        {QStringLiteral("matches"), {QStringLiteral("ocorrências"), QStringLiteral("occurrences")}},
    };
    return words;
}

// A date relative to today, in the user's locale and time zone.
QString when(const QDateTime &date)
{
    const QString time = LocaleFormat::shortTime(date);
    const QDate day = date.toLocalTime().date();
    const QDate today = QDate::currentDate();
    if (day == today)
        return QCoreApplication::translate("MonitorTexts", "at %1").arg(time);
    if (day == today.addDays(-1))
        return QCoreApplication::translate("MonitorTexts", "yesterday at %1").arg(time);
    return LocaleFormat::date(date, QStringLiteral("dMMM")) + QLatin1Char(' ') + time;
}

} // namespace

QString Monitor::displayTitle() const
{
    const auto &http = rule.source.http;
    const auto handle = handleOf(rule.source);
    if (!http || !handle)
        return rule.name;
    if (http->reader == QLatin1String("x_embed"))
        return QCoreApplication::translate("MonitorTexts", "Replies to @%1's post").arg(*handle);
    if (http->reader == QLatin1String("x_profile") && rule.name == QLatin1Char('@') + *handle) {
        if (http->posts == QLatin1String("replies"))
            return QCoreApplication::translate("MonitorTexts", "Replies by @%1 on X").arg(*handle);
        if (http->posts == QLatin1String("original"))
            return QCoreApplication::translate("MonitorTexts", "Posts by @%1 on X").arg(*handle);
        return QCoreApplication::translate("MonitorTexts", "Posts and replies by @%1 on X").arg(*handle);
    }
    return rule.name;
}

std::optional<QString> Monitor::sourceLine() const
{
    const auto &source = rule.source;
    const QString &provider = source.provider;
    if (provider == QLatin1String("inbound"))
        return QCoreApplication::translate("MonitorTexts", "Your webhook");
    if (provider == QLatin1String("stripe"))
        return QStringLiteral("Stripe");
    if (provider == QLatin1String("site"))
        return QCoreApplication::translate("MonitorTexts", "Your site");
    if (provider == QLatin1String("youtube"))
        return QStringLiteral("YouTube");
    if (provider == QLatin1String("mcp"))
        return QCoreApplication::translate("MonitorTexts", "Connected server");
    if (provider == QLatin1String("device")) {
        if (source.device && source.device->runner == QLatin1String("android"))
            return QCoreApplication::translate("MonitorTexts", "Runs on the phone");
        return QCoreApplication::translate("MonitorTexts", "Runs on another computer");
    }
    if (provider == QLatin1String("system"))
        return std::nullopt;
    if (!source.http)
        return source.label;

    const auto &http = *source.http;
    const QString address = addressOf(source);
    if (http.reader == QLatin1String("x_profile")) {
        QString kind;
        if (http.publications) {
            QStringList kinds;
            for (const QString &entry : *http.publications) {
                if (entry == QLatin1String("post"))
                    kinds.append(QStringLiteral("posts"));
                else if (entry == QLatin1String("reply"))
                    kinds.append(QCoreApplication::translate("MonitorTexts", "replies"));
                else if (entry == QLatin1String("repost"))
                    kinds.append(QStringLiteral("reposts"));
            }
            kind = kinds.join(QStringLiteral(", "));
        } else if (http.posts == QLatin1String("replies")) {
            kind = QCoreApplication::translate("MonitorTexts", "replies only");
        } else if (http.posts == QLatin1String("original")) {
            kind = QCoreApplication::translate("MonitorTexts", "posts only");
        } else {
            kind = QCoreApplication::translate("MonitorTexts", "posts and replies");
        }
        return shortAddress(address) + QStringLiteral(" · ") + kind;
    }
    if (http.reader == QLatin1String("x_embed")) {
        if (const auto url = UrlText::parse(address)) {
            const QStringList parts = pathComponents(*url);
            if (parts.size() >= 2)
                return xHost + QLatin1Char('/') + parts.at(1);
        }
    }
    return shortAddress(address);
}

std::optional<QString> Monitor::valueLine() const
{
    const auto &source = rule.source;
    if (!currentValue || source.semantic || (source.http && source.http->reader == QLatin1String("x_profile")))
        return std::nullopt;
    if (rule.trigger.metric == QLatin1String("temperature_2m")
        || (source.http && source.http->valuePath == QLatin1String("current.temperature_2m")))
        return Text::formatNumber(*currentValue, 1, 1) + QStringLiteral(" °C");
    const QString number = Text::formatNumber(*currentValue, 0, 3);
    if (rule.trigger.metric) {
        const auto word = metricWords().constFind(*rule.trigger.metric);
        if (word != metricWords().constEnd())
            return number + QLatin1Char(' ') + (L::portuguese() ? word->first : word->second);
    }
    return QCoreApplication::translate("MonitorTexts", "Now: %1").arg(number);
}

std::pair<QString, WatcherTone> Monitor::status() const
{
    if (!rule.active)
        return {QCoreApplication::translate("MonitorTexts", "Paused"), WatcherTone::paused};
    if (health == QLatin1String("pending")) {
        if (rule.source.provider == QLatin1String("device"))
            return {QCoreApplication::translate("MonitorTexts", "Listening; nothing caught yet"), WatcherTone::good};
        return {QCoreApplication::translate("MonitorTexts", "Taking the first reading…"), WatcherTone::waiting};
    }
    if (health == QLatin1String("degraded"))
        return {healthMessage ? HealthText::localized(*healthMessage) : QCoreApplication::translate("MonitorTexts",
                                                                                                    "Source problem; retrying"),
                WatcherTone::warning};
    if (health == QLatin1String("disconnected"))
        return {healthMessage ? HealthText::localized(*healthMessage) : QCoreApplication::translate("MonitorTexts",
                                                                                                    "Disconnected"), WatcherTone::danger};
    if (health == QLatin1String("paused"))
        return {QCoreApplication::translate("MonitorTexts", "Paused"), WatcherTone::paused};
    if (!lastAlertAt)
        return {QCoreApplication::translate("MonitorTexts", "Active"), WatcherTone::good};
    return {QCoreApplication::translate("MonitorTexts", "Last alert %1").arg(when(*lastAlertAt)), WatcherTone::good};
}
