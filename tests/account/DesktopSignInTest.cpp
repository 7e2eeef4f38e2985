#include "account/DesktopSignIn.h"

#include <gtest/gtest.h>

namespace {

DesktopStartReply startReply(const QString &url)
{
    return DesktopStartReply{QStringLiteral("ABCD-EFGH"), QString(32, QLatin1Char('d')), url, 2, 600};
}

} // namespace

TEST(DesktopSignIn, ApprovalAddressChecks)
{
    struct Case { const char *url; bool usable; };
    const Case cases[] = {
        {"https://app.example.com/approve?code=1", true},
        {"http://127.0.0.1:4000/approve", true},
        {"http://localhost/approve", true},
        {"http://[::1]:8080/approve", true},
        {"http://example.com/approve", false},
        {"http://127.0.0.2/approve", false},
        {"http://LOCALHOST/approve", false},
        {"https://user@example.com/approve", false},
        {"https://user:secret@example.com/approve", false},
        {"http://user@127.0.0.1/approve", false},
        {"ftp://example.com/approve", false},
        {"javascript:alert(1)", false},
        {"not an address", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopSignIn::checkedApprovalAddress(startReply(QString::fromLatin1(c.url))).has_value(), c.usable) << c.url;
}

TEST(DesktopSignIn, ReplyLimits)
{
    struct Case { double interval; double window; int deviceCodeLength; bool usable; };
    const Case cases[] = {
        {1, 600, 32, true}, {30, 0.5, 40, true}, {0.5, 600, 32, false}, {31, 600, 32, false},
        {2, 0, 32, false},  {2, 601, 32, false}, {2, 600, 31, false},
    };
    for (const Case &c : cases) {
        DesktopStartReply reply = startReply(QStringLiteral("https://app.example.com/a"));
        reply.intervalSeconds = c.interval;
        reply.expiresInSeconds = c.window;
        reply.deviceCode = QString(c.deviceCodeLength, QLatin1Char('x'));
        EXPECT_EQ(DesktopSignIn::checkedApprovalAddress(reply).has_value(), c.usable)
            << c.interval << " " << c.window << " " << c.deviceCodeLength;
    }
}

TEST(DesktopSignIn, ListenerPortGoesIntoTheFragment)
{
    struct Case { const char *url; const char *withPort; };
    const Case cases[] = {
        {"https://app.example.com/approve?c=1", "https://app.example.com/approve?c=1#port=4321"},
        {"https://app.example.com/approve#code=AB", "https://app.example.com/approve#code=AB&port=4321"},
        {"https://app.example.com/approve#", "https://app.example.com/approve#&port=4321"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopSignIn::withListenerPort(QUrl(QString::fromLatin1(c.url)), 4321).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.withPort));
}

TEST(DesktopSignIn, TicksPerInterval)
{
    EXPECT_EQ(DesktopSignIn::ticksPerInterval(1), 4);
    EXPECT_EQ(DesktopSignIn::ticksPerInterval(2.6), 10);
    EXPECT_EQ(DesktopSignIn::ticksPerInterval(30), 120);
    EXPECT_EQ(DesktopSignIn::ticksPerInterval(0.1), 1);
}

TEST(DesktopSignIn, RepliesDecodeByKey)
{
    const DesktopCheckReply approved = json::decode<DesktopCheckReply>(json::parse(
        R"({"status":"approved","accessToken":"at","refreshToken":"rt","email":null,"extra":1})"));
    EXPECT_EQ(approved.status, QStringLiteral("approved"));
    EXPECT_EQ(approved.refreshToken, QStringLiteral("rt"));
    EXPECT_EQ(approved.expiresInSeconds, std::nullopt);
    EXPECT_EQ(approved.email, std::nullopt);
    EXPECT_THROW(json::decode<DesktopCheckReply>(json::parse(R"({"accessToken":"at"})")), DecodeError);

    const RefreshReply refreshed = json::decode<RefreshReply>(
        json::parse(R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":900.5})"));
    EXPECT_EQ(refreshed.expiresInSeconds, 900.5);
    EXPECT_EQ(refreshed.email, std::nullopt);
    EXPECT_THROW(json::decode<RefreshReply>(json::parse(R"({"accessToken":"a","refreshToken":"r"})")), DecodeError);
    EXPECT_THROW(json::decode<DesktopStartReply>(json::parse(
                     R"({"pairingCode":"A","deviceCode":"d","verificationUrl":"https://x","intervalSeconds":"2","expiresInSeconds":60})")),
                 DecodeError);
    EXPECT_EQ(fromRaw<PairingStatus>(QStringLiteral("denied")), PairingStatus::denied);
    EXPECT_EQ(fromRaw<PairingStatus>(QStringLiteral("Approved")), std::nullopt);
}
