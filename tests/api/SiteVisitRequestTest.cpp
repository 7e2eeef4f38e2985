#include "api/ConnectionOffer.h"
#include "api/SiteVisitRequest.h"

#include <gtest/gtest.h>

namespace {

SiteVisitRequest visit(const char *jsonText)
{
    return json::decode<SiteVisitRequest>(Json::parse(jsonText));
}

} // namespace

TEST(SiteVisitRequest, JsonForm)
{
    const auto onlyColor = visit(R"({"color":"#16A34A","unknown":1,"host":null})");
    EXPECT_FALSE(onlyColor.host);
    EXPECT_FALSE(onlyColor.isSupported());
    EXPECT_EQ(json::encode(onlyColor).dump(), R"({"color":"#16A34A"})");

    const char *full = R"({"host":"a.com","alsoHosts":["b.com"],"contains":"x","alsoContains":["y"],"browser":"firefox",)"
                       R"("allSites":false,"allApps":false,"localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"x"}]}],"unit":"line"},)"
                       R"("color":"#16a34a","soundKey":"cash","audioAssetIds":["s1"],"soundCategory":"coins","durationMs":4000,)"
                       R"("volume":0.5,"semanticRequest":"x","matchingDescription":"d","name":"n","observation":"page_content",)"
                       R"("visualDetector":"nudity","visualScope":"page","alertRepeats":3,"operation":"new_item"})";
    const auto request = visit(full);
    EXPECT_EQ(json::encode(request).dump(), Json::parse(full).dump());
    EXPECT_EQ(visit(json::encode(request).dump().c_str()), request);

    for (const char *bad : {R"({"host":"a.com"})", R"({"color":7})", R"({"color":"#16A34A","alsoHosts":"a.com"})",
                            R"({"color":"#16A34A","durationMs":"5"})", R"({"color":"#16A34A","allSites":1})",
                            R"({"color":"#16A34A","localMatch":{"anyOf":[{"allOf":[{"field":"t","op":"eq","value":true}]}]}})"})
        EXPECT_THROW(visit(bad), DecodeError) << bad;
}

TEST(SiteVisitRequest, IsSupported)
{
    struct Case
    {
        const char *json;
        bool supported;
    };
    const QString longHost = QString(63, QLatin1Char('a')) + QLatin1Char('.') + QString(63, QLatin1Char('b')) + QLatin1Char('.')
        + QString(63, QLatin1Char('c')) + QLatin1Char('.') + QString(57, QLatin1Char('d')) + QStringLiteral(".com");
    const Case cases[] = {
        {R"({"host":"example.com","color":"#16A34A"})", true},
        {R"({"host":"Example.com","color":"#16A34A"})", false},
        {R"({"host":"localhost","color":"#16A34A"})", false},
        {R"({"host":"a.b.c.d.e","color":"#16A34A"})", true},
        {R"({"host":"a.b.c.d.e.f","color":"#16A34A"})", false},
        {R"({"host":"-a.com","color":"#16A34A"})", false},
        {R"({"host":"a-.com","color":"#16A34A"})", false},
        {R"({"host":"example.com","alsoHosts":["Shop.com"],"color":"#16A34A"})", false},
        {R"({"host":"example.com","color":"#16a34a"})", true},
        {R"({"host":"example.com","color":"16A34A"})", false},
        {R"({"host":"example.com","color":"#16A34A","alertRepeats":100})", true},
        {R"({"host":"example.com","color":"#16A34A","alertRepeats":101})", false},
        {R"({"host":"example.com","color":"#16A34A","alertRepeats":-1})", false},
        {R"({"host":"example.com","color":"#16A34A","observation":"Page_content"})", false},
        {R"({"host":"example.com","color":"#16A34A","contains":""})", false},
        {R"({"host":"example.com","color":"#16A34A","contains":"  "})", true},
        {R"({"host":"example.com","color":"#16A34A","visualScope":"page"})", false},
        {R"({"host":"example.com","color":"#16A34A","visualDetector":"nudity"})", false},
        {R"({"host":"example.com","color":"#16A34A","visualDetector":"nudity","observation":"navigation"})", false},
        {R"({"host":"example.com","color":"#16A34A","visualDetector":"nudity","observation":"page_content","semanticRequest":"nus"})", true},
        {R"({"host":"example.com","color":"#16A34A","visualDetector":"nudity","visualScope":"all","observation":"page_content","semanticRequest":"n"})", false},
        {R"({"host":"example.com","color":"#16A34A","observation":"page_content"})", false},
        {R"({"host":"example.com","color":"#16A34A","observation":"page_content","semanticRequest":""})", false},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s"})", false},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s","allSites":true})", true},
        {R"({"color":"#16A34A","semanticRequest":"s","allSites":true})", false},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s","allSites":true,"host":"a.com"})", false},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s","allApps":true})", true},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s","allApps":true,"app":"Slack"})", false},
        {R"({"color":"#16A34A","observation":"page_content","semanticRequest":"s","app":"Slack"})", true},
        {R"({"color":"#16A34A","app":"Slack","contains":"x","semanticRequest":"s"})", false},
        {R"({"color":"#16A34A","contains":"shoes","semanticRequest":"s"})", true},
        {R"({"color":"#16A34A","contains":"shoes"})", false},
        {R"({"color":"#16A34A","contains":"shoes","semanticRequest":"s","alsoHosts":["a.com"]})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(visit(c.json).isSupported(), c.supported) << c.json;

    SiteVisitRequest request = visit(R"({"host":"example.com","color":"#16A34A"})");
    request.host = longHost;
    EXPECT_EQ(longHost.size(), 253);
    EXPECT_TRUE(request.isSupported());
    request.host = QLatin1Char('e') + longHost;
    EXPECT_FALSE(request.isSupported());
}

TEST(SiteVisitRequest, NormalizedAndCondition)
{
    const auto normalized = visit(R"({"host":"b.com","alsoHosts":["A.com"],"contains":"  Running Shoes ",)"
                                  R"("alsoContains":[" X ","","b"],"browser":" Firefox ","app":" Slack ","color":"#16a34a","volume":0.5})")
                                .normalized();
    EXPECT_EQ(normalized.host, QStringLiteral("a.com"));
    EXPECT_EQ(normalized.alsoHosts, QStringList{QStringLiteral("b.com")});
    EXPECT_EQ(normalized.contains, QStringLiteral("running shoes"));
    EXPECT_EQ(normalized.alsoContains, (QStringList{QStringLiteral("b"), QStringLiteral("x")}));
    EXPECT_EQ(normalized.browser, QStringLiteral("firefox"));
    EXPECT_EQ(normalized.app, QStringLiteral("Slack"));
    EXPECT_EQ(normalized.color, QStringLiteral("#16A34A"));
    EXPECT_FALSE(normalized.volume);
    EXPECT_EQ(normalized.normalized(), normalized);

    EXPECT_FALSE(visit(R"({"host":"a.com","alsoContains":["  "],"color":"#16A34A"})").normalized().alsoContains);
    EXPECT_FALSE(visit(R"({"alsoHosts":["a.com"],"color":"#16A34A"})").normalized().alsoHosts);
    EXPECT_FALSE(visit(R"({"host":"a.com","alsoHosts":[],"color":"#16A34A"})").normalized().alsoHosts);
    EXPECT_EQ(visit(R"({"host":"a.com","contains":"   ","color":"#16A34A"})").normalized().contains, QString());

    const auto base = visit(R"({"host":"a.com","color":"#16A34A"})");
    EXPECT_TRUE(base.hasSameCondition(visit(R"({"host":"A.com","color":"#000000","soundKey":"cash","durationMs":1,)"
                                            R"("name":"n","alertRepeats":2,"volume":0.1,"observation":"navigation"})")));
    EXPECT_FALSE(base.hasSameCondition(visit(R"({"host":"a.com","color":"#16A34A","observation":"page_content"})")));
    EXPECT_FALSE(base.hasSameCondition(visit(R"({"host":"a.com","color":"#16A34A","browser":"safari"})")));
}

TEST(SiteVisitRequest, Switches)
{
    const auto request = visit(R"({"alsoHosts":["b.com"],"alsoContains":["y"],"color":"#16A34A",)"
                               R"("observation":"page_content","visualDetector":"nudity","visualScope":"page"})");
    EXPECT_TRUE(request.hosts().isEmpty());
    EXPECT_TRUE(request.terms().isEmpty());
    EXPECT_TRUE(request.observesContent());
    EXPECT_TRUE(request.usesVisualDetection());
    EXPECT_TRUE(request.watchesWholePage());
    const auto hosts = visit(R"({"host":"a.com","alsoHosts":["b.com"],"contains":"x","alsoContains":["y"],"color":"#1"})");
    EXPECT_EQ(hosts.hosts(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_EQ(hosts.terms(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(hosts.watchesWholePage());
}

TEST(ConnectionOffer, KindChoosesTheRequest)
{
    const auto visitOffer = json::decode<ConnectionOffer>(Json::parse(R"({"kind":"browser_site_visit","host":"a.com","color":"#16A34A"})"));
    const auto *siteVisit = std::get_if<ConnectionOffer::SiteVisit>(&visitOffer.value);
    ASSERT_TRUE(siteVisit);
    EXPECT_FALSE(siteVisit->choosesPage);
    EXPECT_EQ(siteVisit->request.host, QStringLiteral("a.com"));

    const auto chat = json::decode<ConnectionOffer>(
        Json::parse(R"({"kind":"chat_word","url":"https://chat.example.com/c/a1","word":"w","color":"#16A34A"})"));
    EXPECT_TRUE(std::get_if<ConnectionOffer::ChatWord>(&chat.value));

    for (const char *bad : {R"({"kind":"chat_word","host":"a.com","color":"#16A34A"})",
                            R"({"kind":"browser_site_visit","host":"a.com","color":"#16A34A","choosesPage":"yes"})",
                            R"({"host":"a.com","color":"#16A34A"})"})
        EXPECT_THROW(json::decode<ConnectionOffer>(Json::parse(bad)), DecodeError) << bad;
}
