// The kept-page window's forms, word row, hand-over banner and closing, on a web engine that cannot
// start (the page's own view stays empty; everything here is our window).
#include "OfflineKeptPages.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "ui/Controls.h"
#include "ui/keptpages/KeptPageWindow.h"
#include "ui/keptpages/KeptPagesSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QCoro::Task<std::optional<QString>> later(std::optional<QString> error, bool *release)
{
    while (!*release)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return error;
}

QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool shown(QWidget *w) { return w && w->isVisibleTo(w->window()); }

// The texts of the visible labels, top to bottom.
QStringList labels(QWidget *window)
{
    QStringList texts;
    for (QLabel *l : window->findChildren<QLabel *>())
        if (shown(l) && !l->text().isEmpty())
            texts << l->text();
    return texts;
}

struct KeptPageWindowTest : OfflineKeptPages
{
    void TearDown() override
    {
        for (const auto &w : pages.windows)
            if (w)
                w->close();
        spin(10);
        OfflineKeptPages::TearDown();
    }
    void navigate(KeptPage *page, const QString &to)
    {
        page->current = QUrl(to);
        emit page->changed();
    }
};

TEST_F(KeptPageWindowTest, TheToolbarFollowsThePageAndTheKeptList)
{
    KeptPage *page = pages.show(QUrl("https://shop.example.com/sales"));
    KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "shop.example.com");
    QPushButton *keepOpen = button(window, "Keep this page open");
    // Nothing loaded yet: the page cannot be kept.
    ASSERT_TRUE(shown(keepOpen));
    EXPECT_FALSE(keepOpen->isEnabled());
    EXPECT_TRUE(labels(window).contains("Sign in and open the page you want to watch, then choose Keep this page open."));

    navigate(page, "https://shop.example.com/sales");
    ASSERT_TRUE(keepOpen->isEnabled());
    QTest::mouseClick(keepOpen, Qt::LeftButton);
    EXPECT_TRUE(pages.isKept(page));
    EXPECT_FALSE(shown(keepOpen));
    EXPECT_FALSE(shown(button(window, "Keep this page")));
    EXPECT_TRUE(shown(button(window, "Stop keeping")));

    // Elsewhere on the site, the new address can become the kept one.
    navigate(page, "https://shop.example.com/orders");
    ASSERT_TRUE(shown(button(window, "Keep this page")));
    QTest::mouseClick(button(window, "Keep this page"), Qt::LeftButton);
    EXPECT_EQ(page->url, QUrl("https://shop.example.com/orders"));
    EXPECT_FALSE(shown(button(window, "Keep this page")));

    // Stopping switches the open window back to its unkept form; the page lives while it is open.
    QTest::mouseClick(button(window, "Stop keeping"), Qt::LeftButton);
    EXPECT_FALSE(pages.isKept(page));
    EXPECT_TRUE(shown(keepOpen));
    EXPECT_TRUE(pages.windows.contains(page->id));
}

TEST_F(KeptPageWindowTest, TheAddressFieldFollowsNavigationOverTypedText)
{
    KeptPage *page = pages.show(QUrl("https://shop.example.com/"));
    KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
    EXPECT_EQ(window->addressField()->text(), "https://shop.example.com/");
    window->addressField()->setText("half typed");
    navigate(page, "https://shop.example.com/b");
    EXPECT_EQ(window->addressField()->text(), "https://shop.example.com/b");
    window->addressField()->setText("elsewhere");
    emit page->changed(); // no navigation: what the user types stays
    EXPECT_EQ(window->addressField()->text(), "elsewhere");
}

TEST_F(KeptPageWindowTest, TheWordRowAsksForAWatcherWithTheTrimmedWord)
{
    std::optional<QString> error;
    QStringList asked;
    pages.watchWord = [&](const QString &word, const QString &host) {
        asked << word + "@" + host;
        return error;
    };
    KeptPage *page = pages.pageFor(QUrl("https://shop.example.com/sales"));
    pages.keep(page);
    KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
    QLineEdit *word = window->wordField();
    ASSERT_TRUE(shown(word));
    QPushButton *alert = button(window, "Alert me");
    EXPECT_FALSE(shown(button(window, "On the server, without the computer"))); // no server callback

    word->setText(" \n ");
    EXPECT_FALSE(alert->isEnabled());
    QTest::keyClick(word, Qt::Key_Return);
    EXPECT_TRUE(asked.isEmpty());

    struct Case
    {
        std::optional<QString> error;
        QString status;
    };
    for (const Case &c : {Case{std::nullopt, "Done: this computer and your phone are alerted on each new “Paid” on this page."},
                          Case{QString("Could not save the watcher."), "Could not save the watcher."}}) {
        error = c.error;
        word->setText("  Paid ");
        ASSERT_TRUE(alert->isEnabled());
        QTest::mouseClick(alert, Qt::LeftButton);
        EXPECT_EQ(asked.takeLast(), "Paid@shop.example.com");
        EXPECT_TRUE(labels(window).contains(c.status)) << c.status.toStdString();
        EXPECT_TRUE(word->text().isEmpty());
    }
}

TEST_F(KeptPageWindowTest, TheServerButtonWaitsForItsAnswer)
{
    bool release = false;
    pages.watchWord = [](const QString &, const QString &) { return std::optional<QString>(); };
    pages.keepOnServer = [&](KeptPage *, QString) { return later(std::nullopt, &release); };
    KeptPage *page = pages.pageFor(QUrl("https://shop.example.com/sales"));
    pages.keep(page);
    KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
    QPushButton *server = button(window, "On the server, without the computer");
    ASSERT_TRUE(shown(server));
    window->wordField()->setText(" Paid");
    QTest::mouseClick(server, Qt::LeftButton);
    spin(20);
    EXPECT_FALSE(server->isEnabled());
    EXPECT_TRUE(button(window, "Alert me")->isEnabled());
    release = true;
    ASSERT_TRUE(spinUntil([&] { return window->wordField()->text().isEmpty(); }));
    EXPECT_TRUE(labels(window).contains("Done: the server watches this page and alerts your phone and this computer on each "
                                        "new “Paid”, with the computer off. You can close the window."));
}

TEST_F(KeptPageWindowTest, TheBannerGuidesTheHandOverAndItsSwitchSetsWhoChoosesThePage)
{
    KeptPage *page = pages.openForRequest(QUrl("https://bank.example.com/login"), "Paid", std::nullopt, {});
    KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
    ASSERT_TRUE(window);
    auto *banner = window->findChild<HandOverBanner *>();
    ASSERT_TRUE(shown(banner));
    // While a request waits: no page buttons, no hint; the page's status stays in the banner.
    EXPECT_FALSE(shown(button(window, "Keep this page open")));
    EXPECT_FALSE(labels(window).contains("Sign in and open the page you want to watch, then choose Keep this page open."));
    EXPECT_EQ(banner->titleText(), "Sign in here, in this window");
    EXPECT_EQ(banner->detailText(), "Then, as soon as the page with “Paid” shows, this window closes by itself.");
    EXPECT_TRUE(banner->closeSwitch()->isChecked());

    QTest::mouseClick(banner->closeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(page->choosesPage());
    EXPECT_TRUE(KeptPages::choosesPage(QString("bank.example.com")));
    EXPECT_EQ(banner->detailText(), "When you are on the page showing “Paid”, choose “This is the page”.");

    page->step = KeptPage::Step::found;
    emit page->changed();
    EXPECT_EQ(banner->titleText(), "Found “Paid” here. Is this the page?");
    page->handOverStatus = "Checking…";
    emit page->changed();
    EXPECT_EQ(banner->detailText(), "Checking…");
    EXPECT_EQ(labels(window).count("Checking…"), 1);

    // Confirming takes the page shown now as the kept address and hands it over; the window then closes.
    navigate(page, "https://bank.example.com/statement");
    QTest::mouseClick(banner->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(page->url, QUrl("https://bank.example.com/statement"));
    ASSERT_TRUE(spinUntil([&] { return !pages.windows.contains(page->id); }));
    EXPECT_TRUE(pages.verifying.contains(page));
    EXPECT_TRUE(page->standby);
}

TEST_F(KeptPageWindowTest, ClosingTheWindowEndsTheGuidance)
{
    struct Case
    {
        bool kept;
    };
    for (const Case &c : {Case{false}, Case{true}}) {
        if (c.kept)
            pages.keep(pages.pageFor(QUrl("https://bank.example.com/")));
        KeptPage *page = pages.openForRequest(QUrl("https://bank.example.com/login"), "Paid", QString("each sale"), {});
        EXPECT_EQ(pages.isKept(page), c.kept);
        QPointer<KeptPage> alive(page);
        page->step = KeptPage::Step::found;
        ASSERT_TRUE(pages.windows.value(page->id));
        EXPECT_TRUE(pages.windows.value(page->id)->close());
        spin(10);
        EXPECT_FALSE(pages.windows.contains(page->id));
        EXPECT_FALSE(pages.pending.contains(page));
        if (!c.kept) {
            EXPECT_FALSE(alive); // a page in no list ends with its window
            continue;
        }
        ASSERT_TRUE(alive);
        EXPECT_FALSE(page->pendingWord);
        EXPECT_FALSE(page->pendingRequest);
        EXPECT_FALSE(page->readyToHandOver);
        EXPECT_EQ(page->step, KeptPage::Step::signIn);
        // Shown again, it is a plain kept page: no banner.
        EXPECT_FALSE(shown(pages.show(page)->findChild<HandOverBanner *>()));
    }
}

TEST_F(KeptPageWindowTest, ShowingAPageAgainBringsItsOneWindowForward)
{
    KeptPage *page = pages.pageFor(QUrl("https://shop.example.com/"));
    pages.keep(page);
    KeptPageWindow *first = KeptPageWindow::of(pages.show(page));
    EXPECT_EQ(pages.show(QUrl("https://shop.example.com/other")), page);
    EXPECT_EQ(pages.show(page), first);
    EXPECT_EQ(pages.windows.size(), 1);
}

TEST_F(KeptPageWindowTest, EveryControlHasANameAndWorksFromTheKeyboard)
{
    static bool never = false;
    QStringList asked;
    pages.watchWord = [&](const QString &word, const QString &) {
        asked << word;
        return std::optional<QString>();
    };
    pages.keepOnServer = [](KeptPage *, QString) { return later(std::nullopt, &never); };
    KeptPage *page = pages.openForRequest(QUrl("https://bank.example.com/login"), "Paid", std::nullopt, {});
    KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
    int controls = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        auto *b = qobject_cast<QAbstractButton *>(w);
        if (!b && !qobject_cast<QLineEdit *>(w))
            continue;
        ++controls;
        const QString name = w->accessibleName().isEmpty() && b ? b->text() : w->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->toolTip().toStdString();
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << name.toStdString();
    }
    EXPECT_GE(controls, 10);

    // Space on the focused banner button and on the row's buttons, Return in the fields.
    navigate(page, "https://bank.example.com/home");
    QTest::keyClick(window->findChild<HandOverBanner *>()->confirmButton(), Qt::Key_Space);
    EXPECT_FALSE(page->pendingWord);
    pages.keep(page);
    window->wordField()->setText("Paid");
    QTest::keyClick(button(window, "Alert me"), Qt::Key_Space);
    window->wordField()->setText("Sold");
    QTest::keyClick(window->wordField(), Qt::Key_Return);
    EXPECT_EQ(asked, (QStringList{"Paid", "Sold"}));
}

} // namespace

// ---- the connections pane's list of kept pages ----

TEST_F(KeptPageWindowTest, TheSectionOpensOnlyWebAddressesWithAHost)
{
    struct Case
    {
        const char *typed;
        std::optional<QString> opens;
    };
    const Case cases[] = {
        {"painel.loja.com.br", QString("https://painel.loja.com.br")},
        // A page on this computer is served as it was typed: plain http, at its port.
        {"127.0.0.1:8000", QString("http://127.0.0.1:8000")},
        {"localhost:3000/loja", QString("http://localhost:3000/loja")},
        {"  http://loja.example.com/vendas \n", QString("http://loja.example.com/vendas")},
        {"ftp://loja.example.com", std::nullopt},
        {"HTTPS://loja.example.com", std::nullopt},
        {"https://", std::nullopt},
        {"exa mple.com", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto address = KeptPagesSection::addressOf(c.typed);
        EXPECT_EQ(address ? std::optional<QString>(address->toString()) : std::nullopt, c.opens);
    }

    KeptPagesSection section(pages);
    auto *field = section.findChild<QLineEdit *>("keptPageAddress");
    auto *open = section.findChild<QPushButton *>("keptPageOpen");
    field->setText("  a.b ");
    EXPECT_FALSE(open->isEnabled());
    field->setText("ftp://loja.example.com");
    EXPECT_TRUE(open->isEnabled());
    open->click();
    EXPECT_EQ(field->text(), "ftp://loja.example.com");
    EXPECT_TRUE(pages.windows.isEmpty());
    field->setText("loja.example.com");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "");
    ASSERT_EQ(pages.windows.size(), 1);
    EXPECT_EQ(pages.windows.begin().value()->windowTitle(), "loja.example.com");
}

TEST_F(KeptPageWindowTest, TheSectionListsShowsAndStopsKeptPages)
{
    KeptPagesSection section(pages);
    const auto lines = [&] {
        const QList<QFrame *> frames = section.findChildren<QFrame *>();
        return int(std::count_if(frames.cbegin(), frames.cend(), [](const QFrame *f) { return f->metaObject() == &QFrame::staticMetaObject; }));
    };
    EXPECT_EQ(labels(&section).first(), "Pages open in Tollbeck");
    const int emptyLines = lines();

    KeptPage *named = pages.pageFor(QUrl("https://loja.example.com/vendas"));
    named->title = "Vendas";
    KeptPage *untitled = pages.pageFor(QUrl("https://banco.example.net/extrato"));
    KeptPage *hostless = pages.pageFor(QUrl("data:text/plain,oi"));
    for (KeptPage *page : {named, untitled, hostless})
        pages.keep(page);
    spin(10);
    EXPECT_TRUE(labels(&section).contains("3"));
    EXPECT_EQ(lines() - emptyLines, 3); // between the rows, and above the address row
    QStringList names;
    for (QLabel *l : section.findChildren<QLabel *>("keptPageName"))
        names << l->text();
    EXPECT_EQ(names, (QStringList{"Vendas", "banco.example.net", "data:text/plain,oi"}));

    untitled->moved = true;
    emit untitled->changed();
    spin(10);
    EXPECT_TRUE(labels(&section).contains("It opened another page; you may need to sign in again. Choose Show."));
    EXPECT_FALSE(labels(&section).contains("https://banco.example.net/extrato"));

    section.findChildren<IconButton *>("keptPageShow")[1]->click();
    EXPECT_TRUE(pages.windows.contains(untitled->id));
    section.findChildren<IconButton *>("keptPageStop")[0]->click();
    spin(10);
    EXPECT_EQ(pages.pages, (QList<KeptPage *>{untitled, hostless}));
    EXPECT_TRUE(labels(&section).contains("2"));
}

TEST_F(KeptPageWindowTest, ALongNameAndAddressEndInAnEllipsisAndTheButtonsStayInReach)
{
    const QString path = "/" + QString("relatorio-de-vendas-do-mes").repeated(8);
    KeptPage *page = pages.pageFor(QUrl("https://painel.loja-com-um-nome-bem-comprido.example.com.br" + path));
    page->title = QString("Painel de vendas da loja ").repeated(6).trimmed();
    pages.keep(page);
    KeptPagesSection section(pages);
    // Narrower than the connections pane's column at the window's smallest width.
    constexpr int narrow = 400;
    EXPECT_LE(section.minimumSizeHint().width(), narrow);
    section.resize(narrow, 600);
    section.show();
    spin(20);
    EXPECT_LE(section.width(), narrow);
    for (const char *name : {"keptPageShow", "keptPageStop"}) {
        SCOPED_TRACE(name);
        auto *button = section.findChild<IconButton *>(name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        const QRect placed(button->mapTo(&section, QPoint(0, 0)), button->size());
        EXPECT_TRUE(section.rect().contains(placed)) << placed.x() << "+" << placed.width();
    }
    // Each text keeps to one line, cut with an ellipsis; the whole of it is in the tooltip.
    for (const char *name : {"keptPageName", "keptPageDetail"}) {
        SCOPED_TRACE(name);
        auto *label = section.findChild<QLabel *>(name);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->toolTip(), label->text());
        const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width());
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    }
    EXPECT_EQ(section.findChild<QLabel *>("keptPageName")->toolTip(), page->title);
    EXPECT_EQ(section.findChild<QLabel *>("keptPageDetail")->toolTip(), page->url.toString());
}

TEST_F(KeptPageWindowTest, TheWarningOfAPageThatMovedTakesTwoLinesAtMost)
{
    KeptPage *page = pages.pageFor(QUrl("https://loja.example.com/vendas"));
    pages.keep(page);
    page->moved = true;
    KeptPagesSection section(pages);
    const QString warning = "It opened another page; you may need to sign in again. Choose Show.";
    section.resize(240, 600);
    section.show();
    spin(20);
    auto *label = section.findChild<QLabel *>("keptPageDetail");
    ASSERT_TRUE(label);
    const QFontMetrics metrics = label->fontMetrics();
    const int lines = metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, warning).height() / metrics.lineSpacing();
    ASSERT_GT(lines, 2) << "the warning fits at " << label->width() << " px";
    EXPECT_LE(label->height(), 2 * metrics.lineSpacing() + 1);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), warning);
}

TEST_F(KeptPageWindowTest, APageThatCannotShowSaysSoInItsAreaAndOffersAnotherTry)
{
    // The browser cannot start here: the page opens no tab and no browser window.
    KeptPage *page = pages.show(QUrl("https://loja.example.com/vendas"));
    KeptPageWindow *window = KeptPageWindow::of(pages.windows.value(page->id));
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return !page->opening(); }));
    spin(10);
    QWidget *notice = window->notShownNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(labels(notice).contains("The page did not show in this window."));
    auto *retry = notice->findChild<QPushButton *>("keptPageRetry");
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isEnabled());
    retry->click();
    spin(10);
    EXPECT_TRUE(notice->isVisible());
    window->close();
}
