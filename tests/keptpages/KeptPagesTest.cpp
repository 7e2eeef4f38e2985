// The manager's lists, saved list, site flags and hand-over, on a web engine that cannot start (the
// pages stay unavailable; nothing here needs their tabs).
#include "OfflineKeptPages.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageScripts.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "support/RunTask.h"
#include "ui/keptpages/KeptPageWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoroSignal>
#include <gtest/gtest.h>

namespace {

QCoro::Task<std::optional<QString>> answer(std::optional<QString> error)
{
    co_return error;
}


// A hand-over that waits for the test's gate, then reads the page as the app model does.
QCoro::Task<std::optional<QString>> answerAfter(QTimer *gate, QPointer<KeptPage> page, QStringList *read,
                                                std::optional<QString> error)
{
    co_await qCoro(gate, &QTimer::timeout);
    read->append(page ? page->url.toString() : QString());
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

TEST_F(KeptPagesLogic, AHandOverOutlivesItsClosedWindowOrAStopAndItsAnswerStillReachesThePage)
{
    struct Case
    {
        const char *name;
        bool kept;  // kept before the request, and stopped while the server answers
        std::optional<QString> error;
        bool alive; // the page still exists once the answer is applied
    };
    const QString address = "https://bank.example.com/login";
    for (const Case &c : {Case{"closed, handed over", false, std::nullopt, true},
                          Case{"closed, refused", false, QString("The server said no."), false},
                          Case{"stopped and closed, handed over", true, std::nullopt, true},
                          Case{"stopped and closed, refused", true, QString("The server said no."), false}}) {
        SCOPED_TRACE(c.name);
        QTimer gate;
        gate.setSingleShot(true);
        QStringList read;
        QList<KeptPage *> handed;
        KeptPage *made = pages.pageFor(QUrl(address));
        if (c.kept)
            pages.keep(made);
        pages.keepOnServer = [&](KeptPage *p, QString) { return answerAfter(&gate, p, &read, c.error); };
        pages.handedOver = [&](KeptPage &p, const QString &) { handed << &p; };
        QPointer<KeptPage> page = pages.openForRequest(QUrl(address), "Pago", std::nullopt, {});
        ASSERT_TRUE(pages.windows.value(page->id));
        page->readyToHandOver();

        // The user closes the sign-in window (and stops keeping the page) while the server answers.
        pages.windows.value(page->id)->close();
        if (c.kept)
            pages.stop(page);
        spin();
        ASSERT_TRUE(page) << "the page went while its hand-over was under way";
        gate.start(0);
        ASSERT_TRUE(spinUntil([&] { return !read.isEmpty(); }));
        spin(50);
        EXPECT_EQ(read, QStringList{address});
        EXPECT_EQ(bool(page), c.alive);
        EXPECT_EQ(handed.size(), c.error ? 0 : 1);
        if (page) {
            EXPECT_TRUE(pages.verifying.contains(page));
            EXPECT_TRUE(page->standby);
            pages.handOverChecked(page, true, {});
            spin(50);
        }
        EXPECT_TRUE(pages.pages.isEmpty());
        EXPECT_TRUE(pages.verifying.isEmpty());
    }
}

} // namespace

TEST_F(KeptPagesLogic, TheSessionSendsAtMostEightOriginsOfThePagesSiteInOrder)
{
    KeptPage *page = pages.pageFor(QUrl("https://loja.example.com/vendas"));
    const auto record = [&](const QString &origin) { page->storage.insert(origin, PageSessionStorage{origin, {{"k", "v"}}, {}}); };
    for (int i = 9; i >= 0; --i)
        record(QString("https://s%1.example.com").arg(i));
    record("https://example.net");
    record("not an origin");
    const QList<PageSessionStorage> sent = runTask(page->sessionStorage());
    QStringList origins;
    for (const PageSessionStorage &entry : sent)
        origins << entry.origin;
    EXPECT_EQ(origins, (QStringList{"https://s0.example.com", "https://s1.example.com", "https://s2.example.com", "https://s3.example.com",
                                    "https://s4.example.com", "https://s5.example.com", "https://s6.example.com", "https://s7.example.com"}));

    KeptPage *blank = pages.pageFor(QUrl("about:blank"));
    blank->storage = page->storage;
    EXPECT_TRUE(runTask(blank->sessionStorage()).isEmpty());
    EXPECT_TRUE(runTask(blank->sessionCookies()).isEmpty());
}

TEST_F(KeptPagesLogic, RecordedPressesKeepTheLastTwelveWithoutRepeatsOrLongLabels)
{
    KeptPage *page = pages.pageFor(QUrl("https://loja.example.com/vendas"));
    const auto press = [&](const QString &place, const QString &label) {
        page->recordStep(QString::fromUtf8(QJsonDocument(QJsonObject{{"place", place}, {"label", label}}).toJson()));
    };
    press("loja.example.com/", "Entrar");
    press("loja.example.com/", "Entrar");
    press("loja.example.com/", QString(81, 'x'));
    press("loja.example.com/", "");
    page->recordStep("[\"not a map\"]");
    ASSERT_EQ(page->steps.size(), 1);
    press(QString(600, 'p'), QString(80, 'y'));
    EXPECT_EQ(page->steps.last().place.size(), 512);
    for (int i = 0; i < 12; ++i)
        press("loja.example.com/menu", QString("Item %1").arg(i));
    ASSERT_EQ(page->steps.size(), 12);
    EXPECT_EQ(page->steps.first().label, "Item 0");
}

TEST_F(KeptPagesLogic, PressesThatActRatherThanNavigateAreRefused)
{
    struct Case
    {
        const char *label;
        bool refused;
    };
    const Case cases[] = {
        {"Enviar", true},          {"Send message", true},      {"Pagar agora", true},   {"Pay", true},
        {"Transferir", true},      {"Transferência", true},     {"Fazer Pix", true},     {"Excluir conta", true},
        {"Apagar", true},          {"Delete", true},            {"Remover", true},       {"Confirmar", true},
        {"CONFIRM PAYMENT", true}, {"Sair", true},              {"Sign out", true},      {"Log out", true},
        {"Finalizar compra", true}, {"Ver mais", false},        {"Show more", false},    {"Extrato", false},
        {"Vendas", false},         {"Pedidos pagos", false},    {"Envios", false},       {"Menu", false},
        {"Relatórios", false},     {"Saldo", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeptPageScripts::refusesPress(c.label), c.refused) << c.label;
}
