#include "account/DesktopSignIn.h"

#include "platform/JsonFields.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

constexpr auto desktopStartReplyFields = json::fields(
    json::field("pairingCode", &DesktopStartReply::pairingCode),
    json::field("deviceCode", &DesktopStartReply::deviceCode),
    json::field("verificationUrl", &DesktopStartReply::verificationUrl),
    json::field("intervalSeconds", &DesktopStartReply::intervalSeconds),
    json::field("expiresInSeconds", &DesktopStartReply::expiresInSeconds));

void fromJson(const Json &j, DesktopStartReply &reply)
{
    json::readFields(j, reply, desktopStartReplyFields);
}

Json toJson(const DesktopStartReply &reply)
{
    return json::writeFields(reply, desktopStartReplyFields);
}

constexpr auto desktopCheckReplyFields = json::fields(
    json::field("status", &DesktopCheckReply::status),
    json::field("accessToken", &DesktopCheckReply::accessToken),
    json::field("refreshToken", &DesktopCheckReply::refreshToken),
    json::field("expiresInSeconds", &DesktopCheckReply::expiresInSeconds),
    json::field("email", &DesktopCheckReply::email));

void fromJson(const Json &j, DesktopCheckReply &reply)
{
    json::readFields(j, reply, desktopCheckReplyFields);
}

Json toJson(const DesktopCheckReply &reply)
{
    return json::writeFields(reply, desktopCheckReplyFields);
}

constexpr auto refreshReplyFields = json::fields(
    json::field("accessToken", &RefreshReply::accessToken),
    json::field("refreshToken", &RefreshReply::refreshToken),
    json::field("expiresInSeconds", &RefreshReply::expiresInSeconds),
    json::field("email", &RefreshReply::email));

void fromJson(const Json &j, RefreshReply &reply)
{
    json::readFields(j, reply, refreshReplyFields);
}

Json toJson(const RefreshReply &reply)
{
    return json::writeFields(reply, refreshReplyFields);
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
