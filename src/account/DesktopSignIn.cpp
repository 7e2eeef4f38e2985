#include "account/DesktopSignIn.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>

void fromJson(const Json &json, DesktopStartReply &reply)
{
    reply.pairingCode = json::required<QString>(json, "pairingCode");
    reply.deviceCode = json::required<QString>(json, "deviceCode");
    reply.verificationUrl = json::required<QString>(json, "verificationUrl");
    reply.intervalSeconds = json::required<double>(json, "intervalSeconds");
    reply.expiresInSeconds = json::required<double>(json, "expiresInSeconds");
}

Json toJson(const DesktopStartReply &reply)
{
    Json out = Json::object();
    json::put(out, "pairingCode", reply.pairingCode);
    json::put(out, "deviceCode", reply.deviceCode);
    json::put(out, "verificationUrl", reply.verificationUrl);
    json::put(out, "intervalSeconds", reply.intervalSeconds);
    json::put(out, "expiresInSeconds", reply.expiresInSeconds);
    return out;
}

void fromJson(const Json &json, DesktopCheckReply &reply)
{
    reply.status = json::required<QString>(json, "status");
    reply.accessToken = json::optional<QString>(json, "accessToken");
    reply.refreshToken = json::optional<QString>(json, "refreshToken");
    reply.expiresInSeconds = json::optional<double>(json, "expiresInSeconds");
    reply.email = json::optional<QString>(json, "email");
}

Json toJson(const DesktopCheckReply &reply)
{
    Json out = Json::object();
    json::put(out, "status", reply.status);
    json::put(out, "accessToken", reply.accessToken);
    json::put(out, "refreshToken", reply.refreshToken);
    json::put(out, "expiresInSeconds", reply.expiresInSeconds);
    json::put(out, "email", reply.email);
    return out;
}

void fromJson(const Json &json, RefreshReply &reply)
{
    reply.accessToken = json::required<QString>(json, "accessToken");
    reply.refreshToken = json::required<QString>(json, "refreshToken");
    reply.expiresInSeconds = json::required<double>(json, "expiresInSeconds");
    reply.email = json::optional<QString>(json, "email");
}

Json toJson(const RefreshReply &reply)
{
    Json out = Json::object();
    json::put(out, "accessToken", reply.accessToken);
    json::put(out, "refreshToken", reply.refreshToken);
    json::put(out, "expiresInSeconds", reply.expiresInSeconds);
    json::put(out, "email", reply.email);
    return out;
}

namespace DesktopSignIn {
namespace {

// The host of an absolute address exactly as written, and whether a user name or password is written.
struct Authority
{
    QString host;
    bool hasUser = false;
};

std::optional<Authority> authorityOf(const QString &text, const QString &scheme)
{
    const QString lead = scheme + QStringLiteral("://");
    if (!text.startsWith(lead))
        return std::nullopt;
    QString rest = text.mid(lead.size());
    qsizetype end = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QString authority = rest.left(end);
    Authority out;
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        out.hasUser = true;
        authority = authority.mid(at + 1);
    }
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        out.host = close >= 0 ? authority.left(close + 1) : authority;
    } else {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        out.host = colon >= 0 ? authority.left(colon) : authority;
    }
    return out;
}

} // namespace

std::optional<QUrl> checkedApprovalAddress(const DesktopStartReply &reply)
{
    const QString &text = reply.verificationUrl;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    // Scheme and host are judged on the text as written: the parser would lower-case them.
    if (const auto https = authorityOf(text, QStringLiteral("https"))) {
        if (https->hasUser)
            return std::nullopt;
    } else if (const auto http = authorityOf(text, QStringLiteral("http"))) {
        static const QStringList loopback{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("[::1]")};
        if (http->hasUser || !loopback.contains(http->host))
            return std::nullopt;
    } else if (!text.startsWith(QLatin1String("https:"))) {
        return std::nullopt;
    }
    if (Text::length(reply.deviceCode) < 32)
        return std::nullopt;
    if (!(reply.intervalSeconds >= 1 && reply.intervalSeconds <= 30))
        return std::nullopt;
    if (!(reply.expiresInSeconds > 0 && reply.expiresInSeconds <= 600))
        return std::nullopt;
    return url;
}

QUrl withListenerPort(const QUrl &address, quint16 port)
{
    const QString text = address.toString(QUrl::FullyEncoded);
    const QString portItem = QStringLiteral("port=") + QString::number(port);
    const QString changed = text.contains(QLatin1Char('#')) ? text + QLatin1Char('&') + portItem : text + QLatin1Char('#') + portItem;
    const QUrl url(changed, QUrl::StrictMode);
    return url.isValid() ? url : address;
}

int ticksPerInterval(double interval)
{
    return int(std::floor(std::max(interval * 4.0, 1.0)));
}

} // namespace DesktopSignIn
