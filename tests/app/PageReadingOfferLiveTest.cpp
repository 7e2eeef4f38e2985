// Every kind of watcher of this computer reads through the accessibility interface, so each one, made
// through the conversation, offers the step that lets browsers show their pages. The offer comes once a
// run: each kind runs in a program of its own.

#include "PageWatchingRoad.h"

#include "app/AccessibilityStepOffer.h"

#include <QMessageBox>

using namespace intake;

namespace {

struct Kind
{
    const char *name;
    const char *request;
};

class PageReadingOfferLiveTest : public PageWatchingRoadTest, public ::testing::WithParamInterface<Kind>
{
};

} // namespace

TEST_P(PageReadingOfferLiveTest, AWatcherOffersTheStep)
{
    ASSERT_FALSE(AccessibilityStepOffer::agreed()) << "the step was agreed to before the test";
    AccessibilityStepOffer &offer = AccessibilityStepOffer::shared();
    ASSERT_FALSE(offer.question());
    const SiteVisitsService::Record watcher = watchHere(Json::parse(GetParam().request));
    ASSERT_TRUE(watcher.serverRuleId);
    EXPECT_TRUE(spinUntil([&] { return offer.question() && offer.question()->isVisible(); }, 10000))
        << "the step was not offered for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PageReadingOfferLiveTest,
    ::testing::Values(
        Kind{"search_subject", R"({"contains": "tenis", "semanticRequest": "buscas de tênis", "color": "#2563EB",
             "localMatch": {"anyOf": [{"allOf": [{"field": "text", "op": "contains", "value": "tenis"}]}]}})"},
        Kind{"all_sites", R"({"allSites": true, "observation": "page_content", "semanticRequest": "preços", "color": "#2563EB",
             "localMatch": {"anyOf": [{"allOf": [{"field": "text", "op": "contains", "value": "R$"}]}]}})"},
        Kind{"image", R"({"allSites": true, "allApps": true, "observation": "page_content", "visualDetector": "nudity",
             "semanticRequest": "nudez", "color": "#DC2626"})"},
        Kind{"application", R"({"app": "notify-send", "observation": "page_content", "semanticRequest": "avisos", "color": "#16A34A",
             "localMatch": {"anyOf": [{"allOf": [{"field": "text", "op": "contains", "value": "rollout"}]}]}})"}),
    [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });
