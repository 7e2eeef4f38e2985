// The manager's lists, saved list, site flags and hand-over, on a web engine that cannot start (the
// pages stay unavailable; nothing here needs their tabs).
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "OfflineKeptPages.h"
#include "support/Coro.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QCoro::Task<std::optional<QString>> answer(std::optional<QString> error)
{
    co_return error;
}

using KeptPagesLogic = OfflineKeptPages;

TEST_F(KeptPagesLogic, ChoosePageFlagsAreKeptPerSiteOnceAndSorted)
{
    KeptPages::setChoosesPage(true, QString("shop.example.com"));
    KeptPages::setChoosesPage(true, QString("example.com"));
    KeptPages::setChoosesPage(true, QString("a.example.co.uk"));
    KeptPages::setChoosesPage(true, std::nullopt);
    EXPECT_EQ(defaults->value("hkw.keptPages.choosesPage").toStringList(), (QStringList{"example.co.uk", "example.com"}));
    EXPECT_TRUE(KeptPages::choosesPage(QString("www.example.com")));
    EXPECT_FALSE(KeptPages::choosesPage(QString("example.org")));
    EXPECT_FALSE(KeptPages::choosesPage(std::nullopt));
    KeptPages::setChoosesPage(false, QString("example.com"));
    EXPECT_EQ(defaults->value("hkw.keptPages.choosesPage").toStringList(), QStringList{"example.co.uk"});
}

TEST_F(KeptPagesLogic, KeepingSavesTheListAndStoppingForgetsThePageAndItsTabStorage)
{
    KeptPage *page = pages.pageFor(QUrl("https://shop.example.com/sales"));
    EXPECT_FALSE(pages.isKept(page));
    EXPECT_NE(pages.pageFor(QUrl("https://shop.example.com/other")), page); // a fresh page each time until kept
    page->terms = {"Aprovado"};
    pages.keep(page);
    pages.keep(page);
    ASSERT_EQ(pages.pages.size(), 1);
    EXPECT_EQ(pages.pageFor(QUrl("https://shop.example.com/elsewhere")), page);
    EXPECT_NE(pages.pageFor(QUrl("https://www.example.com/")), page);

    const QVariantList saved = defaults->value("keptPages").toList();
    ASSERT_EQ(saved.size(), 1);
    const QVariantMap entry = saved[0].toMap();
    EXPECT_EQ(entry["id"].toString(), page->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(entry["url"].toString(), "https://shop.example.com/sales");
    EXPECT_EQ(entry["terms"].toString(), "[\"Aprovado\"]");

    page->tabStorageJSON = R"({"session":[],"cookies":[]})";
    pages.step();
    EXPECT_TRUE(QFile::exists(storage.file(page->id)));
    pages.stop(page);
    EXPECT_FALSE(QFile::exists(storage.file(page->id)));
    EXPECT_TRUE(pages.pages.isEmpty());
    EXPECT_TRUE(defaults->value("keptPages").toList().isEmpty());
}

TEST_F(KeptPagesLogic, AFailedHandOverShowsItsErrorAndGivesTheWordBack)
{
    struct Case
    {
        std::optional<QString> error;
        bool verifying;
    };
    for (const Case &c : {Case{QString("The server said no."), false}, Case{std::nullopt, true}}) {
        QStringList handed;
        pages.keepOnServer = [&](KeptPage *, QString) { return answer(c.error); };
        pages.handedOver = [&](KeptPage &, const QString &word) { handed << word; };
        KeptPage *page = pages.openForRequest(QUrl("https://bank.example.com/login"), "Pago", std::nullopt, {});
        EXPECT_EQ(page->pendingWord, "Pago");
        EXPECT_EQ(page->pendingRequest, "Pago");
        EXPECT_TRUE(pages.pending.contains(page));

        page->readyToHandOver();
        EXPECT_FALSE(pages.pending.contains(page));
        ASSERT_TRUE(spinUntil([&] { return pages.verifying.contains(page) || page->pendingWord.has_value(); }));
        EXPECT_EQ(pages.verifying.contains(page), c.verifying);
        EXPECT_EQ(page->standby, c.verifying);
        EXPECT_EQ(page->handOverStatus, c.error);
        EXPECT_EQ(page->pendingWord.has_value(), !c.verifying);
        EXPECT_EQ(handed, c.verifying ? QStringList{"Pago"} : QStringList{});

        // The server's verdict: it holds the page, so this computer stops keeping it.
        if (c.verifying) {
            pages.handOverChecked(page, true, {});
            EXPECT_FALSE(pages.verifying.contains(page));
            EXPECT_FALSE(page->standby);
        }
    }
}

} // namespace
