#include "api/AccountAuthorizationOffer.h"
#include "api/CredentialRequest.h"
#include "api/ParsedIntent.h"
#include "api/PhoneWatchOffer.h"
#include "api/PrivateChatRequest.h"
#include "api/UrlText.h"
#include "api/XObserverFailure.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

CredentialRequest credential()
{
    CredentialRequest request;
    request.service = QStringLiteral("Acme");
    request.name = QStringLiteral("ACME_KEY");
    request.allowedOrigin = QStringLiteral("https://api.acme.com");
    request.whereToFind = QStringLiteral("Settings → API");
    return request;
}

} // namespace

TEST(CredentialRequest, DecodesWithTheWhereKeyAndRefusesBadMembers)
{
    const auto request = json::decode<CredentialRequest>(parsed(R"({"service":"Acme","name":"ACME_KEY",
        "allowedOrigin":"https://api.acme.com","where":"Settings","documentationUrl":null,"extra":1})"));
    EXPECT_EQ(request.whereToFind, QStringLiteral("Settings"));
    EXPECT_FALSE(request.documentationUrl);
    EXPECT_FALSE(request.label);
    EXPECT_FALSE(request.permissions);

    const char *broken[] = {
        R"({"service":"Acme","name":"A","allowedOrigin":"https://a.com","whereToFind":"x"})",
        R"({"service":"Acme","name":"A","allowedOrigin":"https://a.com","where":"x","permissions":"all"})",
        R"({"service":"Acme","name":"A","allowedOrigin":"https://a.com","where":"x","documentationUrl":"not an address"})",
    };
    for (const char *text : broken)
        EXPECT_THROW(json::decode<CredentialRequest>(parsed(text)), DecodeError) << text;
}

TEST(CredentialRequest, IsSupported)
{
    struct Case
    {
        const char *name;
        const char *origin;
        std::optional<const char *> docs;
        const char *service;
        bool supported;
    };
    const QString name64 = QStringLiteral("A") + QString(63, QLatin1Char('B'));
    const Case cases[] = {
        {"AB", "https://api.acme.com", {}, "Acme", true},
        {"A", "https://api.acme.com", {}, "Acme", false},
        {"Ab", "https://api.acme.com", {}, "Acme", false},
        {"1AB", "https://api.acme.com", {}, "Acme", false},
        {"AB-C", "https://api.acme.com", {}, "Acme", false},
        {"AB_9", "https://api.acme.com", {}, "Acme", true},
        {"AB", "https://api.acme.com/", {}, "Acme", true},
        {"AB", "https://api.acme.com:8443", {}, "Acme", true},
        {"AB", "https://api.acme.com/v1", {}, "Acme", false},
        {"AB", "https://api.acme.com?x=1", {}, "Acme", false},
        {"AB", "https://api.acme.com#top", {}, "Acme", false},
        {"AB", "https://me@api.acme.com", {}, "Acme", false},
        {"AB", "http://api.acme.com", {}, "Acme", false},
        {"AB", "HTTPS://api.acme.com", {}, "Acme", false},
        {"AB", "https://api.acme.com", "https://docs.acme.com/keys#create", "Acme", true},
        {"AB", "https://api.acme.com", "https://docs.acme.com:8080/a/b", "Acme", true},
        {"AB", "https://api.acme.com", "https://docs.acme.com/keys?lang=en", "Acme", false},
        {"AB", "https://api.acme.com", "http://docs.acme.com/keys", "Acme", false},
        {"AB", "https://api.acme.com", "https://u:p@docs.acme.com/", "Acme", false},
        {"AB", "https://api.acme.com", {}, "", false},
    };
    for (const Case &c : cases) {
        CredentialRequest request = credential();
        request.name = QString::fromUtf8(c.name);
        request.allowedOrigin = QString::fromUtf8(c.origin);
        if (c.docs)
            request.documentationUrl = QString::fromUtf8(*c.docs);
        request.service = QString::fromUtf8(c.service);
        EXPECT_EQ(request.isSupported(), c.supported) << c.name << " " << c.origin << " " << c.docs.value_or("-");
    }

    CredentialRequest longest = credential();
    longest.name = name64;
    EXPECT_TRUE(longest.isSupported());
    longest.name += QLatin1Char('C');
    EXPECT_FALSE(longest.isSupported());
}

TEST(CredentialRequest, ValueFromText)
{
    const CredentialRequest request = credential();
    struct Case
    {
        QString text;
        std::optional<QString> value;
    };
    const QString big = QString(4096, QLatin1Char('k'));
    const Case cases[] = {
        {QStringLiteral("  sk_live_123 \n"), QStringLiteral("sk_live_123")},
        {QStringLiteral("ACME_KEY=\"abc def\""), QStringLiteral("abc def")},
        {QStringLiteral("ACME_KEY='abc'"), QStringLiteral("abc")},
        {QStringLiteral("ACME_KEY=  abc\t"), QStringLiteral("abc")},
        {QStringLiteral("ACME_KEY=\"abc'"), QStringLiteral("\"abc'")},
        {QStringLiteral("ACME_KEY="), std::nullopt},
        {QStringLiteral("ACME_KEY=\"\""), std::nullopt},
        {QStringLiteral("ACME_KEY =abc"), QStringLiteral("ACME_KEY =abc")},
        {QStringLiteral("acme_key=abc"), QStringLiteral("acme_key=abc")},
        {QStringLiteral("abc\ndef"), std::nullopt},
        {QStringLiteral("abc\u2028def"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {big, big},
        {big + QLatin1Char('k'), std::nullopt},
        {QString(2048, QChar(0x00E9)), QString(2048, QChar(0x00E9))},
        {QString(2049, QChar(0x00E9)), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(request.value(c.text), c.value) << c.text.left(40).toStdString();
}

TEST(AccountAuthorizationProvider, RawValuesAreExact)
{
    EXPECT_EQ(fromRaw<AccountAuthorizationProvider>(QStringLiteral("mercadolivre")), AccountAuthorizationProvider::mercadolivre);
    EXPECT_FALSE(fromRaw<AccountAuthorizationProvider>(QStringLiteral("Stripe")));
    EXPECT_FALSE(fromRaw<AccountAuthorizationProvider>(QStringLiteral("github")));
}

TEST(AccountAuthorizationProvider, AcceptsOnlyTheProvidersOwnPage)
{
    using P = AccountAuthorizationProvider;
    struct Case
    {
        P provider;
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {P::youtube, "https://accounts.google.com/o/oauth2/v2/auth?client_id=1&scope=x", true},
        {P::youtube, "https://accounts.google.com:443/o/oauth2/v2/auth", true},
        {P::youtube, "https://accounts.google.com:8443/o/oauth2/v2/auth", false},
        {P::youtube, "https://accounts.google.com/o/oauth2/v2/auth#frag", false},
        {P::youtube, "https://accounts.google.com/o/oauth2/v2/auth/", true},
        {P::youtube, "https://accounts.google.com/o/oauth2/v2/%61uth", true},
        {P::youtube, "https://Accounts.google.com/o/oauth2/v2/auth", false},
        {P::youtube, "https://evil.accounts.google.com/o/oauth2/v2/auth", false},
        {P::youtube, "https://user@accounts.google.com/o/oauth2/v2/auth", false},
        {P::youtube, "http://accounts.google.com/o/oauth2/v2/auth", false},
        {P::youtube, "HTTPS://accounts.google.com/o/oauth2/v2/auth", false},
        {P::youtube, "https://accounts.google.com/o/oauth2/auth", false},
        {P::youtube, "https://auth.mercadolivre.com.br/authorization", false},
        {P::mercadolivre, "https://auth.mercadolivre.com.br/authorization?response_type=code", true},
        {P::stripe, "https://marketplace.stripe.com/oauth/v2/authorize?x=1", true},
        {P::stripe, "https://connect.stripe.com/oauth/authorize", true},
        {P::stripe, "https://connect.stripe.com/oauth/v2/authorize", false},
        {P::tiktok, "https://www.tiktok.com/v2/auth/authorize/?client_key=1", true},
        {P::tiktok, "https://www.tiktok.com/v2/auth/authorize", false},
        {P::tiktok, "https://www.tiktok.com/v2/auth/%61uthorize/", false},
        {P::tiktok, "not an address", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountAuthorization::accepts(c.provider, QString::fromUtf8(c.url)), c.accepted) << c.url;
}

TEST(AccountAuthorizationOffer, DecodesAndBindsAConnection)
{
    const auto offer = json::decode<AccountAuthorizationOffer>(parsed(R"({"provider":"youtube","available":true,
        "intent":{"name":"subs","source":{"type":"youtube_subscriptions","channel":7,"connectionId":"old"},"n":1.5},
        "connections":[{"id":"c1","label":"Main"}]})"));
    ASSERT_EQ(offer.connections.size(), 1);
    EXPECT_EQ(offer.connections.first().label, QStringLiteral("Main"));

    const QString upper = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    const auto bound = offer.connectedIntent(upper);
    ASSERT_TRUE(bound);
    // Order and number kinds stay; only the connection changes.
    EXPECT_EQ(bound->raw.dump(),
              R"({"name":"subs","source":{"type":"youtube_subscriptions","channel":7,"connectionId":"0A1B2C3D-4E5F-6789-ABCD-EF0123456789"},"n":1.5})");

    EXPECT_FALSE(offer.connectedIntent(QStringLiteral("not-a-uuid")));
    EXPECT_FALSE(offer.connectedIntent(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}")));

    AccountAuthorizationOffer other = offer;
    other.intent.raw["source"]["type"] = "stripe";
    EXPECT_FALSE(other.connectedIntent(upper));
    other = offer;
    other.provider = QStringLiteral("github");
    EXPECT_FALSE(other.connectedIntent(upper));
    other = offer;
    other.intent.raw = Json::array();
    EXPECT_FALSE(other.connectedIntent(upper));
    other = offer;
    other.intent.raw.erase("source");
    EXPECT_FALSE(other.connectedIntent(upper));

    EXPECT_THROW(json::decode<AccountAuthorizationOffer>(parsed(R"({"provider":"stripe","available":true,"intent":{}})")),
                 DecodeError);
}

TEST(ParsedIntent, TravelsBackUnchanged)
{
    const Json raw = parsed(R"({"z":1,"a":{"y":2.0,"b":[1,"x",null,true]},"m":-3})");
    const auto intent = json::decode<ParsedIntent>(raw);
    EXPECT_EQ(json::dump(json::encode(intent)), QByteArray(R"({"z":1,"a":{"y":2.0,"b":[1,"x",null,true]},"m":-3})"));
    // Equality ignores member order and number kinds, as the values are the same.
    EXPECT_EQ(intent, ParsedIntent{parsed(R"({"m":-3,"a":{"b":[1.0,"x",null,true],"y":2},"z":1})")});
    EXPECT_NE(intent, ParsedIntent{parsed(R"({"m":-3,"a":{"b":["x",1,null,true],"y":2},"z":1})")});
    EXPECT_EQ(json::decode<ParsedIntent>(Json("text")).raw, Json("text"));
}

TEST(PhoneWatchOffer, DefinitionIsTheOfferWithoutItsKind)
{
    const auto offer = json::decode<PhoneWatchOffer>(
        parsed(R"({"kind":"phone_notification","label":"Pix","color":"#16A34A","extra":{"x":1}})"));
    EXPECT_EQ(offer.label, QStringLiteral("Pix"));
    EXPECT_FALSE(offer.soundKey);
    EXPECT_EQ(offer.definition.dump(), R"({"label":"Pix","color":"#16A34A","extra":{"x":1}})");

    try {
        json::decode<PhoneWatchOffer>(parsed(R"({"kind":"browser_site_visit","label":"Pix","color":"#16A34A"})"));
        FAIL() << "another kind decoded";
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.reason(), "Not a phone watcher");
    }
    EXPECT_THROW(json::decode<PhoneWatchOffer>(parsed(R"({"kind":"phone_notification","color":"#16A34A"})")), DecodeError);
}

class PrivateChatHosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("HKW_PRIVATE_CHAT_HOSTS");
        defaults = std::make_shared<MemoryDefaults>();
        UserDefaults::setStandard(defaults);
    }
    void TearDown() override
    {
        qunsetenv("HKW_PRIVATE_CHAT_HOSTS");
        UserDefaults::setStandard(nullptr);
    }
    std::shared_ptr<MemoryDefaults> defaults;
};

TEST_F(PrivateChatHosts, NothingIsSupportedWithoutConfiguredHosts)
{
    const PrivateChatRequest request{QStringLiteral("https://chat.example.com/c/abc-123"), QStringLiteral("deploy"),
                                     QStringLiteral("#AABBCC"), {}, {}, {}};
    EXPECT_FALSE(request.isSupported());
    defaults->setValue(QStringLiteral("hkw.privateChatHosts"), QStringLiteral("chat.example.com, chat2.example.com"));
    EXPECT_TRUE(request.isSupported());
    qputenv("HKW_PRIVATE_CHAT_HOSTS", "other.example.com");
    EXPECT_FALSE(request.isSupported());
}

TEST_F(PrivateChatHosts, IsSupported)
{
    defaults->setValue(QStringLiteral("hkw.privateChatHosts"), QStringLiteral("chat.example.com chat2.example.com"));
    struct Case
    {
        QString url;
        QString word;
        const char *color;
        bool supported;
    };
    const QString good = QStringLiteral("https://chat.example.com/c/abc-123");
    const QString word = QStringLiteral("deploy");
    const Case cases[] = {
        {good, word, "#AABBCC", true},
        {QStringLiteral("https://chat2.example.com/c/X9"), word, "#aabbcc", true},
        {QStringLiteral("http://chat.example.com/c/abc-123"), word, "#AABBCC", false},
        {QStringLiteral("https://Chat.example.com/c/abc-123"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com:443/c/abc-123"), word, "#AABBCC", false},
        {QStringLiteral("https://me@chat.example.com/c/abc-123"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com/c/abc-123?x=1"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com/c/abc-123#end"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com/c/abc_123"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com/c/"), word, "#AABBCC", false},
        {QStringLiteral("https://chat.example.com/share/abc"), word, "#AABBCC", false},
        {QStringLiteral("https://other.example.com/c/abc"), word, "#AABBCC", false},
        {good, QString(100, QLatin1Char('w')), "#AABBCC", true},
        {good, QString(101, QLatin1Char('w')), "#AABBCC", false},
        {good, QStringLiteral("  \n"), "#AABBCC", false},
        {good, word, "#AABBC", false},
        {good, word, "AABBCC", false},
    };
    for (const Case &c : cases) {
        const PrivateChatRequest request{c.url, c.word, QString::fromUtf8(c.color), {}, {}, {}};
        EXPECT_EQ(request.isSupported(), c.supported) << c.url.toStdString() << " " << c.word.size() << " " << c.color;
    }
}

TEST(PrivateChatRequest, JsonForm)
{
    const auto request = json::decode<PrivateChatRequest>(
        parsed(R"({"url":"https://chat.example.com/c/a1","word":"ship it","color":"#DC2626","durationMs":4000,"kind":"x"})"));
    EXPECT_EQ(request.durationMs, 4000);
    EXPECT_FALSE(request.soundKey);
    EXPECT_EQ(json::encode(request).dump(), R"({"url":"https://chat.example.com/c/a1","word":"ship it","color":"#DC2626","durationMs":4000})");
    EXPECT_THROW(json::decode<PrivateChatRequest>(parsed(R"({"url":"https://a.com/c/a","color":"#DC2626"})")), DecodeError);
    EXPECT_THROW(json::decode<PrivateChatRequest>(parsed(R"({"url":"has space","word":"w","color":"#DC2626"})")), DecodeError);
    EXPECT_THROW(json::decode<PrivateChatRequest>(parsed(R"({"url":"https://a.com/c/a","word":"w","color":"#DC2626","durationMs":"5"})")),
                 DecodeError);
}

TEST(XObserverFailure, RawValues)
{
    EXPECT_EQ(rawValue(XObserverFailure::timedOut), QStringLiteral("timed_out"));
    EXPECT_EQ(rawValue(XObserverFailure::webContentTerminated), QStringLiteral("web_content_terminated"));
    EXPECT_EQ(fromRaw<XObserverFailure>(QStringLiteral("load_failed")), XObserverFailure::loadFailed);
    EXPECT_FALSE(fromRaw<XObserverFailure>(QStringLiteral("Load_failed")));
}

TEST(UrlText, SplitsAsWritten)
{
    const auto url = UrlText::parse(QStringLiteral("HTTPS://u:p@Host.com:8443/a%20b/?q=1#f"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, QStringLiteral("HTTPS"));
    EXPECT_EQ(url->user, QStringLiteral("u"));
    EXPECT_EQ(url->password, QStringLiteral("p"));
    EXPECT_EQ(url->host, QStringLiteral("Host.com"));
    EXPECT_EQ(url->portNumber(), 8443);
    EXPECT_EQ(url->path, QStringLiteral("/a%20b/"));
    EXPECT_EQ(url->decodedPath(), QStringLiteral("/a b/"));
    EXPECT_EQ(url->query, QStringLiteral("q=1"));
    EXPECT_EQ(url->fragment, QStringLiteral("f"));

    for (const char *bad : {"", "https://a.com/a b", "https://a.com/%zz", "https://a.com:80x/", "https://a.com/é"})
        EXPECT_FALSE(UrlText::parse(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(UrlText::parse(QStringLiteral("https:///x"))->host);
    EXPECT_TRUE(isUuidText(QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789")));
    EXPECT_FALSE(isUuidText(QStringLiteral("0a1b2c3d4e5f6789abcdef0123456789")));
}
