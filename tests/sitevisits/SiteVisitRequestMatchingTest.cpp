// What a watcher of this computer covers, and its texts in both languages.

#include "support/QtPrinters.h"
#include "support/Language.h"

#include "sitevisits/SiteVisitMatching.h"

#include <gtest/gtest.h>

namespace {

SiteVisitRequest visit(const char *jsonText)
{
    return json::decode<SiteVisitRequest>(Json::parse(jsonText));
}

OpenPage page(const char *address, const char *app = "Firefox", const char *bundle = "org.mozilla.firefox")
{
    OpenPage p;
    p.url = *Url::parse(QString::fromUtf8(address));
    p.app = QString::fromUtf8(app);
    p.bundleIdentifier = QString::fromUtf8(bundle);
    return p;
}

bool covers(const char *request, const char *address)
{
    return SiteVisitMatching::matches(visit(request), *Url::parse(QString::fromUtf8(address)));
}

} // namespace

TEST(SiteVisitMatching, Addresses)
{
    struct Case
    {
        const char *request;
        const char *address;
        bool expected;
    };
    const Case cases[] = {
        {R"({"color":"#000000","host":"example.com"})", "https://shop.example.com/a", true},
        {R"({"color":"#000000","host":"example.com"})", "https://notexample.com/", false},
        {R"({"color":"#000000","host":"example.com"})", "HTTP://EXAMPLE.COM/", true},
        {R"({"color":"#000000","host":"example.com"})", "ftp://example.com/", false},
        {R"({"color":"#000000","host":"s.com","contains":"running shoes"})", "https://s.com/?q=Running+Shoes", true},
        {R"({"color":"#000000","host":"s.com","contains":"phones"})", "https://s.com/phone-case", true},
        {R"({"color":"#000000","host":"s.com","contains":"cars"})", "https://s.com/car", false},
        {R"({"color":"#000000","host":"s.com","contains":"café"})", "https://s.com/Caf%C3%A9s", true},
        {R"({"color":"#000000","host":"s.com","contains":"x","alsoContains":["boots"]})", "https://s.com/boot", true},
        {R"({"color":"#000000","host":"s.com","contains":"cars","semanticRequest":"s"})", "https://s.com/", true},
        {R"({"color":"#000000","contains":"tickets","semanticRequest":"s"})", "https://any.org/", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(covers(c.request, c.address), c.expected) << c.request << " " << c.address;
}

TEST(SiteVisitMatching, Pages)
{
    const auto content = [](const char *rest) {
        return visit((std::string(R"({"color":"#000000","observation":"page_content","semanticRequest":"s",)") + rest + "}").c_str());
    };
    const SiteVisitRequest allApps = content(R"("allApps":true)");
    EXPECT_FALSE(SiteVisitMatching::matches(allApps, page("app://tollbeck/1", "Tollbeck", "org.other")));
    EXPECT_TRUE(SiteVisitMatching::matches(allApps, page("app://slack/1", "Slack", "com.slack")));
    EXPECT_TRUE(SiteVisitMatching::matches(allApps, page("notifications://all/all", "other apps", "")));
    EXPECT_FALSE(SiteVisitMatching::matches(content(R"("app":"slack")"), page("notifications://all/all", "other apps", "")));
    EXPECT_TRUE(SiteVisitMatching::matches(content(R"("app":"Slack")"), page("notifications://app/slack", "Slack", "")));
    EXPECT_TRUE(SiteVisitMatching::matches(content(R"("host":"a.com")"), page("notifications://site/a.com", "", "")));
    EXPECT_TRUE(SiteVisitMatching::matches(content(R"("app":"slack")"), page("app://x/1", "Slack", "com.tinyspeck")));
    EXPECT_FALSE(SiteVisitMatching::matches(visit(R"({"color":"#000000","host":"a.com"})"), page("app://x/1", "a.com", "")));

    const SiteVisitRequest inChrome = content(R"("host":"a.com","browser":"chrome")");
    EXPECT_FALSE(SiteVisitMatching::matches(inChrome, page("https://a.com/")));
    EXPECT_TRUE(SiteVisitMatching::matches(inChrome, page("https://a.com/", "Chromium", "org.chromium.Chrome")));
    EXPECT_TRUE(SiteVisitMatching::matches(inChrome, page("https://a.com/", "Tollbeck", "app.harkwell.macos.kept")));
    EXPECT_FALSE(SiteVisitMatching::matches(content(R"("app":"slack")"), page("https://a.com/")));
    EXPECT_FALSE(SiteVisitMatching::matches(visit(R"({"color":"#000000","host":"a.com"})"),
                                            page("https://a.com/", "Harkwell", "org.x")));
}

TEST(SiteVisitRequestTexts, Titles)
{
    struct Case
    {
        const char *request;
        const char *portuguese;
        const char *english;
    };
    const Case cases[] = {
        {R"({"color":"#000000","name":" Minha loja ","contains":"x"})", "Minha loja", "Minha loja"},
        {R"({"color":"#000000","name":"  ","observation":"page_content","contains":"x"})", "Conteúdo com “x”", "Content with “x”"},
        {R"({"color":"#000000","observation":"page_content",
             "localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pix"}]}]}})",
         "Conteúdo com “pix”", "Content with “pix”"},
        {R"({"color":"#000000","observation":"page_content","matchingDescription":"Price drops. More text"})", "Price drops",
         "Price drops"},
        {R"({"color":"#000000","observation":"page_content","matchingDescription":". \tFirst\nSecond"})", "First", "First"},
        {R"({"color":"#000000","contains":"Tênis"})", "Pesquisas sobre “Tênis”", "Searches about “Tênis”"},
        {R"({"color":"#000000","host":"a.com","alsoHosts":["b.com"]})", "Visitas a a.com ou b.com", "Visits to a.com or b.com"},
        {R"({"color":"#000000","app":"Slack"})", "App Slack", "Slack app"},
        {R"({"color":"#000000"})", "Conteúdo visível", "Visible content"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(visit(c.request).title(), expected(c.portuguese, c.english)) << c.request;
}

TEST(SiteVisitRequestTexts, LabelsInOneWording)
{
    const std::pair<const char *, const char *> cases[] = {
        {R"({"color":"#000000","host":"a.com","alsoHosts":["b.com"],"contains":"x","alsoContains":["y","z"]})",
         "“x” +2 em a.com ou b.com · qualquer navegador"},
        {R"({"color":"#000000","contains":"x","browser":"firefox"})", "“x” em qualquer site no firefox"},
        {R"({"color":"#000000","observation":"page_content","allApps":true,"allSites":true})",
         "Conteúdo · qualquer página/app · exceto Tollbeck"},
        {R"({"color":"#000000","observation":"page_content","allApps":true})", "Conteúdo · qualquer app · exceto Tollbeck"},
        {R"({"color":"#000000","observation":"page_content","app":"Slack","contains":"x"})", "Conteúdo · app Slack"},
        {R"({"color":"#000000","observation":"page_content","host":"a.com","app":"Slack"})",
         "Conteúdo · a.com · qualquer navegador e app Slack"},
    };
    for (const auto &[request, label] : cases)
        EXPECT_EQ(visit(request).label(), QString::fromUtf8(label)) << request;
}

TEST(SiteVisitRequestTexts, EvidenceAndTheWordBuilder)
{
    const SiteVisitRequest whole = visit(R"({"color":"#000000","visualDetector":"nudity","visualScope":"page"})");
    EXPECT_EQ(whole.evidenceLabel(), expected("Fotos, vídeos e GIFs", "Photos, videos and GIFs"));
    EXPECT_TRUE(whole.evidenceDetail().startsWith(expected("A página inteira", "The whole page")));
    EXPECT_TRUE(visit(R"({"color":"#000000","visualDetector":"nudity"})").evidenceDetail().startsWith(expected("O que está na tela", "What is on screen")));
    EXPECT_EQ(visit(R"({"color":"#000000"})").evidenceLabel(), expected("Somente texto", "Text only"));

    const SiteVisitRequest word = SiteVisitRequest::word(QStringLiteral("  Pix \n"), QStringLiteral("Loja.Example.com"));
    EXPECT_TRUE(word.isSupported());
    EXPECT_EQ(word.host, QStringLiteral("loja.example.com"));
    EXPECT_EQ(word.color, QStringLiteral("#16A34A"));
    EXPECT_EQ(word.observation, QStringLiteral("page_content"));
    EXPECT_EQ(json::dump(toJson(*word.localMatch)),
              QByteArray(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"Pix"}]}],"unit":"line"})"));
    EXPECT_EQ(word.name, expected("“Pix” em loja.example.com", "“Pix” on loja.example.com"));
    EXPECT_EQ(word.semanticRequest, expected("Cada “Pix” novo em loja.example.com", "Every new “Pix” on loja.example.com"));
    EXPECT_EQ(word.title(), *word.name);
}
