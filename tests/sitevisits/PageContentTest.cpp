// A page's text reading and what a content watcher remembers of a page: identities, the JSON text that is
// compared and judged, its limits, and the stored form inside a watcher's record.

#include "support/QtPrinters.h"

#include "readers/BrowserObservation.h"
#include "sitevisits/PageContent.h"
#include "sitevisits/SiteVisitRecord.h"

#include <gtest/gtest.h>

namespace {

OpenPage page(const char *address, std::optional<QString> instance = std::nullopt)
{
    OpenPage p;
    p.url = *Url::parse(QString::fromUtf8(address));
    p.app = QStringLiteral("Chromium");
    p.bundleIdentifier = QStringLiteral("chromium.desktop");
    p.instanceID = std::move(instance);
    return p;
}

PageContentState stateOf(const PageContentObservation &reading, double at = 1'800'000'000.0)
{
    return {reading.source(), at, std::nullopt, std::nullopt};
}

} // namespace

TEST(PageContent, ThePageIdentityNamesTheTabAndTheScopeNamesTheAddress)
{
    const PageContentObservation plain(page("https://shop.example/orders"), QStringLiteral("x"));
    EXPECT_EQ(plain.id, plain.scopeID);
    EXPECT_EQ(plain.scopeID, BrowserObservation::identity(QStringLiteral("chromium.desktop\nhttps://shop.example/orders")));

    const PageContentObservation tab1(page("https://shop.example/orders", QStringLiteral("tab-1")), QStringLiteral("Novo pedido"));
    const PageContentObservation tab2(page("https://shop.example/orders", QStringLiteral("tab-2")), QStringLiteral("Novo pedido"));
    EXPECT_EQ(tab1.scopeID, tab2.scopeID);
    EXPECT_NE(tab1.id, tab2.id);
    EXPECT_EQ(tab1.id, BrowserObservation::identity(QStringLiteral("chromium.desktop\nhttps://shop.example/orders\ntab-1")));
    // The same content seen in another tab of the page is the same content.
    EXPECT_TRUE(tab2.hasSameContent(stateOf(tab1)));
    EXPECT_FALSE(PageContentObservation(page("https://shop.example/other"), QStringLiteral("Novo pedido")).hasSameContent(stateOf(tab1)));
}

TEST(PageContent, TheSourceIsOneSortedLineWithSlashesAndAccentsAsTheyAre)
{
    const PageContentObservation reading(page("https://shop.example/a/b?q=1"), QStringLiteral("Pedido \"nº\" 7\nação\t\\"));
    const QString source = reading.source();
    EXPECT_EQ(source, QStringLiteral(R"({"browser":"Chromium","id":"%1","scopeID":"%1","text":"Pedido \"nº\" 7\nação\t\\","url":"https://shop.example/a/b?q=1"})")
                          .arg(*reading.scopeID));
    EXPECT_EQ(PageContentObservation::textOf(source), reading.text);

    PageContentObservation legacy = reading;
    legacy.scopeID.reset();
    EXPECT_FALSE(legacy.source().contains(QLatin1String("scopeID")));
}

TEST(PageContent, TheSourceRefusesBlankTextAndTextOverTheLimitCountedInCharacters)
{
    EXPECT_THROW(PageContentObservation(page("https://a.example/"), QStringLiteral(" \n\t\r\n ")).source(),
                 BrowserObservation::Unavailable);
    EXPECT_NO_THROW(PageContentObservation(page("https://a.example/"), QStringLiteral(" \n.\n ")).source());

    const PageContentObservation empty(page("https://a.example/"), QStringLiteral("x"));
    const qsizetype frame = empty.source().size() - 1; // everything but the text's one character
    for (const QString &unit : {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("🎬"), QStringLiteral("e\u0301")}) {
        SCOPED_TRACE(unit.toStdString());
        PageContentObservation reading = empty;
        reading.text = unit.repeated(PageContentObservation::maxSourceLength - frame);
        EXPECT_NO_THROW(reading.source());
        reading.text += unit;
        EXPECT_THROW(reading.source(), BrowserObservation::Unavailable);
    }
}

TEST(PageContent, SameContentNeedsAReadingOfTheSamePageWithCanonicallyEqualText)
{
    const PageContentObservation reading(page("https://a.example/p"), QStringLiteral("Promoção"));
    // A state stored before readings had a scope: its page identity stands for the scope.
    Json legacy = Json::parse(reading.source().toStdString());
    legacy.erase("scopeID");
    EXPECT_TRUE(reading.hasSameContent({QString::fromStdString(legacy.dump()), 0, {}, {}}));

    PageContentObservation decomposed = reading;
    decomposed.text = QStringLiteral("Promoc\u0327a\u0303o");
    EXPECT_TRUE(decomposed.hasSameContent(stateOf(reading)));

    PageContentObservation changed = reading;
    changed.text = QStringLiteral("Promoção!");
    EXPECT_FALSE(changed.hasSameContent(stateOf(reading)));
    PageContentObservation otherApp = reading;
    otherApp.browser = QStringLiteral("Firefox");
    EXPECT_FALSE(otherApp.hasSameContent(stateOf(reading)));

    for (const char *stored : {"", "not json", "[]", R"({"id":"x","url":"u","browser":"b"})"}) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(reading.hasSameContent({QString::fromUtf8(stored), 0, {}, {}}));
        EXPECT_EQ(PageContentObservation::textOf(QString::fromUtf8(stored)), std::nullopt);
    }
}

TEST(PageContent, StatesRoundTripThroughTheStoredRecordAndCompareInFull)
{
    // The form the watchers' document holds: dates in seconds since 2001, unknown keys ignored.
    const Json stored = Json::parse(R"({"source":"{}","observedAt":800000000.5,"extra":1})");
    PageContentState state = json::decode<PageContentState>(stored);
    EXPECT_EQ(state.observedAt, fromReferenceSeconds(800000000.5));
    EXPECT_EQ(state.announced, std::nullopt);
    EXPECT_EQ(state.visual, std::nullopt);
    EXPECT_EQ(toJson(state), Json::parse(R"({"source":"{}","observedAt":800000000.5})"));

    state.announced = QStringList{QStringLiteral("e3b0c44298fc"), QStringLiteral("ba7816bf8f01")};
    state.visual = VisualDetectionState{true, 1, 0, std::nullopt, 0};
    SiteVisitRecord record = SiteVisitRecord::make(SiteVisitRequest{}, true, 1'800'000'000.0);
    record.pageContents[QStringLiteral("page")] = toJson(state);
    const SiteVisitRecord back = decodeRecord(Json::parse(json::dump(toJson(record)).toStdString()), 0);
    EXPECT_EQ(pageState(back.pageContents, QStringLiteral("page")), state);
    EXPECT_EQ(pageState(back.pageContents, QStringLiteral("other")), std::nullopt);

    PageContentState reordered = state;
    reordered.announced = QStringList{state.announced->at(1), state.announced->at(0)};
    EXPECT_NE(reordered, state);
    PageContentState withoutVisual = state;
    withoutVisual.visual.reset();
    EXPECT_NE(withoutVisual, state);

    // A damaged entry reads as no state rather than failing the watcher.
    record.pageContents[QStringLiteral("bad")] = Json::parse(R"({"source":3})");
    EXPECT_EQ(pageState(record.pageContents, QStringLiteral("bad")), std::nullopt);
}
