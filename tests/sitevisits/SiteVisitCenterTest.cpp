// The site-visit centre over an in-memory storage that can refuse reads and writes: the account switch,
// saving and retrying, the migrations, and the operations on single watchers.

#include "support/QtPrinters.h"
#include "support/Language.h"
#include "support/RunTask.h"
#include "MemoryStorage.h"

#include "platform/Clock.h"
#include "sitevisits/SiteVisitCenter.h"

#include <gtest/gtest.h>

namespace {

SiteVisitRequest visit(const char *jsonText)
{
    return json::decode<SiteVisitRequest>(Json::parse(jsonText));
}

const char *shoes = R"({"color":"#16a34a","host":"shop.com","contains":" Shoes","soundKey":"cash","volume":0.4})";

class SiteVisitCenterTest : public ::testing::Test
{
protected:
    void select(const std::optional<QString> &account)
    {
        center.selectAccount(account);
        runTask(center.settled());
    }
    void settle() { runTask(center.settled()); }
    const SiteVisitRecord &only()
    {
        EXPECT_EQ(center.storedRecords().size(), 1);
        return center.storedRecords().first();
    }

    ManualClock clock;
    MemoryStorage memory;
    SiteVisitCenter center{memory.storage(), clock};
};

} // namespace

TEST_F(SiteVisitCenterTest, AFreshAccountIsReadyAndWritesOnlyOnItsFirstChange)
{
    select(QStringLiteral("a"));
    EXPECT_TRUE(center.storageReady());
    EXPECT_EQ(memory.writes, 0);

    QList<SiteVisitRequest> announced;
    QObject::connect(&center, &SiteVisitCenter::activationTested, [&](const SiteVisitRequest &r) { announced.append(r); });
    const std::optional<QUuid> id = center.watch(visit(shoes), true);
    settle();
    ASSERT_TRUE(id);
    EXPECT_EQ(only().request.host, QStringLiteral("shop.com"));
    EXPECT_FALSE(only().request.volume);
    EXPECT_EQ(center.statuses().value(*id), QStringLiteral("Acompanhando “shoes” em shop.com · qualquer navegador neste computador."));
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(memory.writes, 1);
    const Json saved = memory.document(QStringLiteral("a"));
    EXPECT_EQ(saved["records"][0]["id"], SiteVisitRecord::idText(*id).toStdString());
    EXPECT_EQ(saved["visualWidened"], true);
    EXPECT_EQ(saved["textRulesChecked"], true);

    // not supported, or no account: nothing
    EXPECT_FALSE(center.watch(visit(R"({"color":"#000000"})"), false));
    select(std::nullopt);
    EXPECT_TRUE(center.storedRecords().isEmpty());
    EXPECT_FALSE(center.watch(visit(shoes), false));
    EXPECT_EQ(memory.writes, 1);
}

TEST_F(SiteVisitCenterTest, TheSameConditionIsTheSameWatcher)
{
    select(QStringLiteral("a"));
    const QUuid id = *center.watch(visit(shoes), false);
    const std::optional<QUuid> again = center.watch(visit(R"({"color":"#FF0000","host":"shop.com","contains":"Shoes "})"), false);
    EXPECT_EQ(again, id);
    EXPECT_EQ(only().request.color, QStringLiteral("#16A34A"));
    EXPECT_EQ(center.statuses().value(id), expected("Já estou acompanhando ", "Already watching ")
                                                + QStringLiteral("“shoes” em shop.com · qualquer navegador."));

    center.setActive(id, false);
    EXPECT_EQ(center.statuses().value(id), QStringLiteral("Pausado."));
    EXPECT_EQ(center.watch(visit(shoes), false), id);
    EXPECT_TRUE(only().active);
    EXPECT_TRUE(center.statuses().value(id).startsWith(QStringLiteral("Acompanhando ")));
    settle();
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"].size(), 1u);
}

TEST_F(SiteVisitCenterTest, AnUnavailableReadIsRetriedAndNeverOverwritten)
{
    memory.saved[QStringLiteral("a")] = QStringLiteral(R"({"records":[{"request":)") + QString::fromUtf8(shoes)
        + QStringLiteral(R"(}],"history":[],"visualWidened":true,"textRulesChecked":true})");
    memory.readable = false;
    select(QStringLiteral("a"));
    EXPECT_FALSE(center.storageReady());
    EXPECT_EQ(center.storageError(), expected("O chaveiro está indisponível, então os monitores de sites não estão sendo salvos.",
                                              "The keyring is unavailable, so site watchers are not being saved."));
    EXPECT_FALSE(center.watch(visit(shoes), false));
    center.retryStorage();
    settle();
    EXPECT_FALSE(center.storageReady());

    memory.readable = true;
    center.retryStorage();
    settle();
    EXPECT_TRUE(center.storageReady());
    EXPECT_EQ(center.storageError(), std::nullopt);
    EXPECT_EQ(center.storedRecords().size(), 1);
    EXPECT_EQ(memory.writes, 0);
}

TEST_F(SiteVisitCenterTest, ACorruptDocumentIsNotWrittenOver)
{
    memory.saved[QStringLiteral("a")] = QStringLiteral(R"({"records":[)");
    select(QStringLiteral("a"));
    EXPECT_EQ(center.storageError(),
              expected("Não consegui ler os monitores de sites salvos neste computador.", "Saved site watchers could not be read on this computer."));
    EXPECT_FALSE(center.watch(visit(shoes), false));
    center.retryStorage();
    settle();
    EXPECT_EQ(memory.saved[QStringLiteral("a")], QStringLiteral(R"({"records":[)"));
    EXPECT_EQ(memory.writes, 0);
}

TEST_F(SiteVisitCenterTest, AFailedWriteKeepsTheChangeAndIsRetried)
{
    select(QStringLiteral("a"));
    memory.writable = false;
    center.watch(visit(shoes), false);
    settle();
    EXPECT_TRUE(center.unsaved());
    EXPECT_EQ(center.storageError(), expected("Ainda não consegui salvar os monitores deste computador; tentando de novo.",
                                              "Could not save this computer's watchers yet; retrying."));
    EXPECT_EQ(center.storedRecords().size(), 1);
    // while the error shows, creating reports no identifier (the watcher stays and is written later)
    EXPECT_FALSE(center.watch(visit(R"({"color":"#000000","host":"b.com"})"), false));
    EXPECT_EQ(center.storedRecords().size(), 2);

    memory.writable = true;
    center.retryStorage();
    settle();
    EXPECT_FALSE(center.unsaved());
    EXPECT_EQ(center.storageError(), std::nullopt);
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"].size(), 2u);
}

TEST_F(SiteVisitCenterTest, SwitchingAccountsKeepsEachAccountsWatchersAndWhatIsNotWrittenYet)
{
    select(QStringLiteral("a"));
    memory.writable = false;
    center.watch(visit(shoes), false);
    settle();
    ASSERT_TRUE(center.unsaved());

    // the change of "a" is neither dropped nor written into "b"
    select(QStringLiteral("b"));
    EXPECT_TRUE(center.storedRecords().isEmpty());
    EXPECT_FALSE(center.unsaved());
    center.watch(visit(R"({"color":"#000000","host":"b.com"})"), false);
    memory.writable = true;
    center.retryStorage();
    settle();
    ASSERT_EQ(memory.document(QStringLiteral("a"))["records"].size(), 1u);
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"][0]["request"]["host"], "shop.com");
    EXPECT_EQ(memory.document(QStringLiteral("b"))["records"][0]["request"]["host"], "b.com");

    select(QStringLiteral("a"));
    EXPECT_EQ(only().request.host, QStringLiteral("shop.com"));

    // pending changes of an account are what it shows when selected again before they are written
    memory.writable = false;
    const QUuid id = only().id;
    center.setActive(id, false);
    select(QStringLiteral("b"));
    select(QStringLiteral("a"));
    EXPECT_FALSE(only().active);
    memory.writable = true;
    center.retryStorage();
    settle();
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"][0]["active"], false);
}

TEST_F(SiteVisitCenterTest, OldImageWatchersAreWidenedOnce)
{
    memory.saved[QStringLiteral("a")] = QStringLiteral(
        R"({"records":[{"request":{"color":"#000000","host":"a.com","observation":"page_content","visualDetector":"nudity","semanticRequest":"s",)"
        R"("localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"x"}]}]}}},)"
        R"({"request":{"color":"#000000","app":"Slack","observation":"page_content","visualDetector":"nudity","semanticRequest":"s"}}],"history":[]})");
    select(QStringLiteral("a"));
    ASSERT_EQ(center.storedRecords().size(), 2);
    const SiteVisitRecord &site = center.storedRecords().at(0);
    EXPECT_FALSE(site.request.localMatch);
    EXPECT_FALSE(site.request.host);
    EXPECT_EQ(site.request.allSites, true);
    EXPECT_EQ(site.request.allApps, true);
    EXPECT_TRUE(site.dirty);
    EXPECT_EQ(center.storedRecords().at(1).request.app, QStringLiteral("Slack"));
    EXPECT_EQ(memory.writes, 1);
    const Json saved = memory.document(QStringLiteral("a"));
    EXPECT_EQ(saved["visualWidened"], true);
    EXPECT_EQ(saved["textRulesChecked"], true);

    select(std::nullopt);
    select(QStringLiteral("a"));
    EXPECT_EQ(memory.writes, 1);
}

TEST_F(SiteVisitCenterTest, ChangingAWatcher)
{
    select(QStringLiteral("a"));
    const QUuid id = *center.watch(visit(R"({"color":"#000000","host":"a.com","soundKey":"cash","audioAssetIds":["s1"],"durationMs":4000})"), false);

    center.update(id, visit(R"({"color":"#111111","host":"b.com","soundKey":"bubble","volume":0.3})"));
    EXPECT_EQ(only().request.host, QStringLiteral("b.com"));
    EXPECT_EQ(only().request.soundKey, QStringLiteral("bubble"));
    EXPECT_EQ(only().request.audioAssetIds, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(only().request.durationMs, 4000);
    EXPECT_FALSE(only().request.volume);
    EXPECT_TRUE(only().dirty);

    struct Restyle
    {
        std::optional<QString> color;
        std::optional<QString> soundKey;
        std::optional<double> volume;
        QString colorAfter;
        std::optional<double> volumeAfter;
    };
    const Restyle restyles[] = {
        {std::nullopt, std::nullopt, 1.7, QStringLiteral("#111111"), 1.0},
        {std::nullopt, std::nullopt, -0.2, QStringLiteral("#111111"), 0.0},
        {std::nullopt, std::nullopt, std::nan(""), QStringLiteral("#111111"), 0.0},
        {QStringLiteral("#abcdef"), std::nullopt, 0.5, QStringLiteral("#abcdef"), 0.5},
        // a colour that could not be read back refuses the whole change
        {QStringLiteral("red"), std::nullopt, 0.9, QStringLiteral("#abcdef"), 0.5},
        {QStringLiteral("#12345"), std::nullopt, 0.9, QStringLiteral("#abcdef"), 0.5},
    };
    for (const Restyle &r : restyles) {
        center.restyle(id, r.color, r.soundKey, std::nullopt, std::nullopt, r.volume);
        EXPECT_EQ(only().request.color, r.colorAfter);
        EXPECT_EQ(only().request.volume, r.volumeAfter);
    }
    center.restyle(id, std::nullopt, QStringLiteral("wood_tick"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(only().request.audioAssetIds, QStringList());
    settle();
    EXPECT_TRUE(SiteVisitSavedState::decode(memory.saved[QStringLiteral("a")], 0).unreadable.isEmpty());

    center.setAlertRepeats(id, 500);
    EXPECT_EQ(only().request.alertRepeats, 100);
    center.setAlertRepeats(id, -3);
    EXPECT_EQ(only().request.alertRepeats, 0);
    settle();
    const int writes = memory.writes;
    center.setAlertRepeats(id, 0);
    center.setVisualScope(id, true);
    settle();
    EXPECT_EQ(memory.writes, writes);
    EXPECT_FALSE(only().request.visualScope);

    center.remove(id);
    settle();
    EXPECT_TRUE(center.storedRecords().isEmpty());
    EXPECT_TRUE(center.statuses().isEmpty());
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"].size(), 0u);
}

TEST_F(SiteVisitCenterTest, ServerLinks)
{
    select(QStringLiteral("a"));
    const char *image = R"({"color":"#000000","allSites":true,"allApps":true,"observation":"page_content","visualDetector":"nudity",)"
                        R"("semanticRequest":"s","alertRepeats":0,"volume":0.2})";
    QList<SiteVisitRequest> announced;
    QObject::connect(&center, &SiteVisitCenter::activationTested, [&](const SiteVisitRequest &r) { announced.append(r); });
    const std::optional<QUuid> id = center.adopt(visit(image), QStringLiteral("r1"), QStringLiteral("v1"), QStringLiteral("http://o"), true);
    ASSERT_TRUE(id);
    EXPECT_EQ(announced.size(), 1);
    EXPECT_FALSE(only().request.volume);
    EXPECT_FALSE(only().dirty);
    EXPECT_EQ(center.statuses().value(*id), expected("Recebido da sua conta.", "Received from your account."));
    EXPECT_FALSE(center.adopt(visit(image), QStringLiteral("r1"), QStringLiteral("v2"), QStringLiteral("http://o"), true));

    center.setVisualScope(*id, true);
    EXPECT_EQ(only().request.visualScope, QStringLiteral("page"));
    EXPECT_TRUE(only().dirty);
    center.applyServer(*id, visit(image), false, QStringLiteral("v3"));
    EXPECT_FALSE(only().active);
    EXPECT_FALSE(only().dirty);
    EXPECT_EQ(only().serverRevision, QStringLiteral("v3"));

    center.linkServer(*id, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(only().serverRuleId);

    // an image watcher that alerts once is paused after its alert
    center.setActive(*id, true);
    center.pauseIfDone(0);
    EXPECT_FALSE(only().active);
    EXPECT_EQ(center.statuses().value(*id), expected("Pausado depois do primeiro aviso.", "Paused after its first alert."));
    center.setAlertRepeats(*id, std::nullopt);
    center.setActive(*id, true);
    center.pauseIfDone(0);
    EXPECT_TRUE(only().active);
}

TEST_F(SiteVisitCenterTest, ImportingAnotherAccountsWatchers)
{
    memory.saved[QStringLiteral("dev")] = QStringLiteral(
        R"({"records":[{"request":{"color":"#000000","host":"a.com"}},{"request":{"color":"#000000","host":"b.com","volume":0.3},"serverRuleId":"r9"},)"
        R"({"request":{"color":"#000000","host":"b.com","volume":0.3}}],"history":[]})");
    const QString devBefore = memory.saved[QStringLiteral("dev")];
    select(QStringLiteral("a"));
    center.watch(visit(R"({"color":"#000000","host":"a.com"})"), false);
    EXPECT_EQ(runTask(center.importRecordsFrom(QStringLiteral("dev"))), 2);
    ASSERT_EQ(center.storedRecords().size(), 3);
    EXPECT_EQ(center.storedRecords().at(1).request.volume, 0.3);
    EXPECT_FALSE(center.storedRecords().at(1).serverRuleId);
    EXPECT_NE(center.storedRecords().at(1).id, center.storedRecords().at(2).id);
    settle();
    EXPECT_EQ(memory.saved[QStringLiteral("dev")], devBefore);

    const int writes = memory.writes;
    EXPECT_EQ(runTask(center.importRecordsFrom(QStringLiteral("dev"))), 0);
    EXPECT_EQ(runTask(center.importRecordsFrom(QStringLiteral("a"))), 0);
    EXPECT_EQ(runTask(center.importRecordsFrom(QStringLiteral("nobody"))), 0);
    settle();
    EXPECT_EQ(memory.writes, writes);
}

// Page contents that change while their document is being written are written by the next flush: the
// write that ends covered only the changes made before it began.
TEST_F(SiteVisitCenterTest, AContentChangeMadeDuringAWriteIsWrittenLater)
{
    select(QStringLiteral("a"));
    center.watch(visit(shoes), false);
    settle();
    const int writes = memory.writes;
    center.markContentChanged();
    memory.held = true;
    center.saveChangedContent();
    center.markContentChanged(); // while the write runs
    memory.held = false;
    settle();
    EXPECT_EQ(memory.writes, writes + 1);
    center.saveChangedContent();
    settle();
    EXPECT_EQ(memory.writes, writes + 2) << "the later change is written";
    center.saveChangedContent();
    settle();
    EXPECT_EQ(memory.writes, writes + 2) << "and nothing more is owed";
}

TEST_F(SiteVisitCenterTest, AnUnreadableVisitOutlivesTheNextSave)
{
    memory.saved[QStringLiteral("a")] = QStringLiteral(
        R"({"records":[],"history":[{"id":"0D3E4F5A-1B2C-4D5E-8F90-A1B2C3D4E5F6","host":"a.com","date":1.5},{"host":"b.com"}],)"
        R"("visualWidened":true,"textRulesChecked":true})");
    select(QStringLiteral("a"));
    EXPECT_EQ(center.history().size(), 1);
    center.watch(visit(shoes), false);
    settle();
    const Json history = memory.document(QStringLiteral("a"))["history"];
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1], Json::parse(R"({"host":"b.com"})"));
}
