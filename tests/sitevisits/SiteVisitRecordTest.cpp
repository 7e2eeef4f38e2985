// The stored forms of the watchers of this computer: records, their address memory, the history, the
// occurrence's place, and the per-account document.

#include "support/QtPrinters.h"

#include "sitevisits/SiteVisitRecord.h"

#include <gtest/gtest.h>

namespace {

constexpr double now = 1'800'000'000.0;

SiteVisitRecord record(const char *text)
{
    return decodeRecord(Json::parse(text), now);
}

} // namespace

TEST(SiteVisitRecord, AMinimalRecordDecodesWithDefaultsAndWritesOnlyWhatItMust)
{
    const SiteVisitRecord r = record(R"({"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6","request":{"color":"#000000"},"dirty":false})");
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.visits, 0);
    EXPECT_TRUE(r.recentAddresses.empty());
    EXPECT_EQ(r.startedAt, now);
    EXPECT_FALSE(r.dirty);
    Json written = toJson(r);
    EXPECT_EQ(written.size(), 5u) << written.dump();
    EXPECT_EQ(written["id"], "0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    // dates are seconds since 2001
    EXPECT_DOUBLE_EQ(written["startedAt"].get<double>(), now - 978'307'200.0);

    SiteVisitRecord full = r;
    full.dirty = true;
    full.lastSeenAt = now - 5;
    full.recentAddresses[QStringLiteral("https://a.com/")] = now - 1;
    full.pageContents[QStringLiteral("p1")] = Json{{"source", "[]"}, {"observedAt", 10.5}};
    full.serverRuleId = QStringLiteral("r1");
    full.present = true;
    full.missed = 3;
    EXPECT_EQ(toJson(full)["dirty"], true);
    EXPECT_FALSE(toJson(full).contains("present"));
    SiteVisitRecord back = decodeRecord(toJson(full), now);
    full.present = false;
    full.missed = 0;
    EXPECT_EQ(back, full);

    EXPECT_THROW(record(R"({"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6"})"), DecodeError);
    EXPECT_THROW(record(R"({"request":{"color":"#000000"},"visits":"3"})"), DecodeError);
}

TEST(SiteVisitRecord, AddressMemoryIsBoundedByAgeAndSize)
{
    SiteVisitRecord r = SiteVisitRecord::make(SiteVisitRequest{}, true, now);
    r.recentAddresses[QStringLiteral("old")] = now - 43'200;
    r.recentAddresses[QStringLiteral("young")] = now - 43'199.9;
    r.recentAddresses[QStringLiteral("later")] = now + 10;
    r.observedAddresses = QStringList{QStringLiteral("ancient")};
    EXPECT_EQ(r.knownAddresses(now), (QSet<QString>{QStringLiteral("ancient"), QStringLiteral("young"), QStringLiteral("later")}));
    r.remember({QStringLiteral("new")}, now);
    EXPECT_FALSE(r.recentAddresses.contains(QStringLiteral("old")));
    EXPECT_TRUE(r.recentAddresses.contains(QStringLiteral("young")));
    EXPECT_TRUE(r.recentAddresses.contains(QStringLiteral("later")));

    SiteVisitRecord full = SiteVisitRecord::make(SiteVisitRequest{}, true, now);
    QStringList many;
    for (int i = 0; i < 2'000; ++i)
        many.append(QStringLiteral("a%1").arg(i));
    full.remember(many, now);
    full.remember({QStringLiteral("newest")}, now + 1);
    EXPECT_EQ(full.recentAddresses.size(), 2'000u);
    EXPECT_TRUE(full.recentAddresses.contains(QStringLiteral("newest")));
    many.append(QStringLiteral("one more"));
    SiteVisitRecord burst = SiteVisitRecord::make(SiteVisitRequest{}, true, now);
    burst.remember(many, now);
    EXPECT_EQ(burst.recentAddresses.size(), 2'000u);
}

TEST(SiteVisitRecord, OccurrencePlace)
{
    SiteVisitOccurrence o;
    o.url = QStringLiteral("https://WWW.Loja.COM/x");
    o.sourceName = QString();
    EXPECT_EQ(o.host(), QStringLiteral("loja.com"));
    o.sourceName = QStringLiteral("www.Slack");
    EXPECT_EQ(o.host(), QStringLiteral("www.Slack"));
    o.sourceName.reset();
    o.url = QStringLiteral("app://");
    o.request.host = QStringLiteral("www.www.a.com");
    EXPECT_EQ(o.host(), QStringLiteral("www.a.com"));
}

TEST(SiteVisitSavedState, OneBadWatcherOrVisitIsKeptAsideAndTheRestLoad)
{
    const QString text = QStringLiteral(
        R"({"records":[{"request":{"color":"#111111"}},{"request":{"host":5,"color":"#222222"},"note":"kept"},{"visits":1}],)"
        R"("history":[{"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6","host":"a.com","date":1.5},{"host":"b.com"}]})");
    const SiteVisitSavedState state = SiteVisitSavedState::decode(text, now);
    ASSERT_EQ(state.records.size(), 1);
    EXPECT_EQ(state.records.first().request.color, QStringLiteral("#111111"));
    EXPECT_EQ(state.history.size(), 1);
    EXPECT_EQ(state.unreadable.size(), 2);
    EXPECT_FALSE(state.visualWidened);

    // written back: the readable record, then the unreadable ones as they were
    const Json written = Json::parse(state.encode().toStdString());
    ASSERT_EQ(written["records"].size(), 3u);
    EXPECT_EQ(written["records"][1], Json::parse(R"({"request":{"host":5,"color":"#222222"},"note":"kept"})"));
    EXPECT_EQ(written["history"][0]["date"], 1.5);
    ASSERT_EQ(written["history"].size(), 2u) << "an unreadable visit is kept aside as well";
    EXPECT_EQ(written["history"][1], Json::parse(R"({"host":"b.com"})"));

    for (const char *bad : {"", "[]", R"({"records":[]})", R"({"history":[],"records":{}})", "{"})
        EXPECT_THROW(SiteVisitSavedState::decode(QString::fromUtf8(bad), now), DecodeError) << bad;
}

// The document is written as one dump of the whole tree would write it, with closed pages' states packed
// or not, keys that sort on either side of the page contents, and text that needs escaping.
TEST(SiteVisitSavedState, TheDocumentIsTheDumpOfItsTree)
{
    SiteVisitSavedState state;
    for (const bool withPages : {true, false}) {
        SiteVisitRecord r = record(R"({"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6","request":{"color":"#000000","host":"a.com"},)"
                                   R"("observedAddresses":["https://a.com/x"],"serverRuleId":"r-1","dirty":true})");
        if (withPages) {
            const std::string longText = std::string(600, 'a') + "\"quoted\"\n\u00e9\u4e2d\\";
            r.pageContents[QStringLiteral("page \"one\"")] = Json{{"source", longText}, {"observedAt", 10.25}, {"announced", {"d1"}}};
            r.pageContents[QStringLiteral("page two")] = Json{{"source", "[]"}, {"observedAt", 11.0}};
            r.pageContents[QStringLiteral("page \"one\"")].pack();
            ASSERT_TRUE(r.pageContents[QStringLiteral("page \"one\"")].isPacked());
        }
        state.records.append(r);
    }
    state.unreadable.push_back(Json::parse(R"({"request":{"host":5},"note":"kept"})"));
    state.history.append(SiteVisitSavedState::decode(QStringLiteral(R"({"records":[],"history":[{"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6","host":"a.com","date":1.5}]})"), now).history);
    state.unreadableHistory.push_back(Json::parse(R"({"host":"b.com"})"));
    for (const std::optional<bool> flags : {std::optional<bool>(), std::optional<bool>(true)}) {
        state.visualWidened = flags;
        state.textRulesChecked = flags;
        Json records = Json::array();
        for (const SiteVisitRecord &r : state.records)
            records.push_back(toJson(r));
        records.push_back(state.unreadable.front());
        Json events = Json::array();
        for (const SiteVisitEvent &event : state.history)
            events.push_back(toJson(event));
        events.push_back(state.unreadableHistory.front());
        Json tree{{"records", records}, {"history", events}};
        json::put(tree, "visualWidened", state.visualWidened);
        json::put(tree, "textRulesChecked", state.textRulesChecked);
        EXPECT_EQ(state.encode(), QString::fromUtf8(json::dump(tree)));
    }
}
