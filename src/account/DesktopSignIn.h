#pragma once

#include "platform/Json.h"

#include <QString>
#include <QUrl>

#include <optional>

// The wire records of desktop sign-in by browser approval and of the session refresh.

// Reply to "/v1/auth/desktop/start".
struct DesktopStartReply
{
    QString pairingCode;
    QString deviceCode;
    QString verificationUrl;
    double intervalSeconds = 0;
    double expiresInSeconds = 0;

    bool operator==(const DesktopStartReply &) const = default;
};
void fromJson(const Json &json, DesktopStartReply &reply);
Json toJson(const DesktopStartReply &reply);

// Reply to "/v1/auth/desktop/poll" and "/v1/auth/desktop/redeem".
struct DesktopCheckReply
{
    QString status;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<double> expiresInSeconds;
    std::optional<QString> email;

    bool operator==(const DesktopCheckReply &) const = default;
};
void fromJson(const Json &json, DesktopCheckReply &reply);
Json toJson(const DesktopCheckReply &reply);

// Reply to "/v1/auth/desktop/refresh".
struct RefreshReply
{
    QString accessToken;
    QString refreshToken;
    double expiresInSeconds = 0;
    std::optional<QString> email;

    bool operator==(const RefreshReply &) const = default;
};
void fromJson(const Json &json, RefreshReply &reply);
Json toJson(const RefreshReply &reply);

// What the sign-in does with the "status" of a check reply.
enum class PairingStatus {
    approved,
    pending,
    denied,
    expired,
};
template<>
struct EnumTable<PairingStatus>
{
    static constexpr std::array<std::pair<PairingStatus, std::string_view>, 4> entries{{
        {PairingStatus::approved, "approved"},
        {PairingStatus::pending, "pending"},
        {PairingStatus::denied, "denied"},
        {PairingStatus::expired, "expired"},
    }};
};

namespace DesktopSignIn {

// The failure texts of sign-in (English only, whatever the interface language).
inline constexpr const char *unusableLink = "The server sent an unusable approval link.";
inline constexpr const char *incomplete = "The approval came back incomplete.";
inline constexpr const char *declined = "The request was declined in the browser.";
inline constexpr const char *expiredCode = "The approval code expired. Try connecting again.";
inline constexpr const char *invalidStatus = "The server returned an invalid approval status.";

// The approval address of a start reply when the reply passes every check: an address without
// user name or password, https (or http to "localhost", "127.0.0.1" or "[::1]"), a device code of at
// least 32 characters, an interval of 1 to 30 seconds and a window of more than 0 and at most 600.
std::optional<QUrl> checkedApprovalAddress(const DesktopStartReply &reply);

// The address with "port=<port>" added to its fragment ("&" first when it already has one, even an
// empty one); the address unchanged when the result is no address.
QUrl withListenerPort(const QUrl &address, quint16 port);

// How many quarter-second ticks one interval lasts: the integer part of max(interval x 4, 1).
int ticksPerInterval(double interval);

} // namespace DesktopSignIn
