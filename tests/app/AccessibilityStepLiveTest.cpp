// A new user's road to a watcher of a page in their own browser: Chromium started from the desktop through
// its launcher entry, first before the program's step that lets browsers show their pages (the watcher
// says what to do), then after it (the page is read and its watched words raise the band).

#include "PageWatchingRoad.h"
#include "support/DesktopLauncher.h"

#include "app/AccessibilityStepOffer.h"
#include "platform/AccessibilityStep.h"
#include "platform/WindowList.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <atomic>

using namespace intake;

namespace {

class AccessibilityStepLiveTest : public PageWatchingRoadTest
{
protected:
    void SetUp() override
    {
        // A new user's session: its accessibility off, no launcher entry of the program's.
        AccessibilityStep::setBusEnabled(false);
        PageWatchingRoadTest::SetUp();
    }
    void TearDown() override
    {
        takeBackAccessibilityStep();
        PageWatchingRoadTest::TearDown();
    }

    static bool hasWindow(qint64 pid)
    {
        const QList<WindowList::Window> windows = offThread([] { return WindowList::visibleWindows(); });
        return std::any_of(windows.cbegin(), windows.cend(), [pid](const WindowList::Window &w) { return w.pid == pid; });
    }
};

QByteArray shopPage(bool sold)
{
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>Loja</title></head><body><main><p id=line>")
        + (sold ? "Novo pedido #9 pago" : "Nenhuma venda hoje")
        + "</p></main><script>setInterval(async () => {"
          " const line = await (await fetch('/line')).text();"
          " if (document.getElementById('line').textContent !== line) document.getElementById('line').textContent = line;"
          "}, 300);</script></body></html>";
}

} // namespace

TEST_F(AccessibilityStepLiveTest, BeforeTheStepTheWatcherSaysWhatToDoAndAfterItChromiumStartedFromTheDesktopIsRead)
{
    std::atomic<bool> sold{false};
    site.route("GET", QStringLiteral("/shop"), [&sold](const StubRequest &) { return html(shopPage(sold)); });
    site.route("GET", QStringLiteral("/line"), [&sold](const StubRequest &) {
        return StubReply::text(200, sold ? "Novo pedido #9 pago" : "Nenhuma venda hoje")
            .withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    const QString shop = site.url().toString() + QStringLiteral("/shop");

    const SiteVisitsService::Record watcher = watchHere(Json{
        {"host", "127.0.0.1"},
        {"name", "Pedidos da loja"},
        {"color", "#16A34A"},
        {"durationMs", 4000},
        {"observation", "page_content"},
        {"semanticRequest", "novos pedidos"},
        {"localMatch", {{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", "pedido"}}})}}})}}},
    });
    ASSERT_TRUE(watcher.serverRuleId);
    SiteVisitCenter &engine = center();
    const auto status = [&] { return model->siteVisits().status(watcher.id).value_or(QString()); };

    // The watcher of a site asks for the step at once.
    AccessibilityStepOffer &offer = AccessibilityStepOffer::shared();
    ASSERT_TRUE(spinUntil([&] { return offer.question() && offer.question()->isVisible(); }, 10000))
        << "the step was not offered";

    // Chromium from its system launcher, before the step: its pages cannot be read, and the watcher says so.
    const QString userEntry = AccessibilityStep::userFolder() + QStringLiteral("/chromium.desktop");
    auto before = std::make_unique<DesktopLauncher>(QStringLiteral("chromium.desktop"));
    ASSERT_NE(before->entry(), userEntry);
    ASSERT_FALSE(before->exec().contains(AccessibilityStep::flag));
    before->launch(shop);
    ASSERT_TRUE(spinUntil([&] { return site.requestsTo("GET", "/shop").size() >= 1 && hasWindow(before->pid()); }, 60000))
        << "chromium did not show the page";
    const QString allowThenRestart = expected(
        "O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir (ou no menu "
        "do Tollbeck na bandeja) e reinicie o Chromium.",
        "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck's tray menu), then "
        "restart Chromium.");
    EXPECT_TRUE(spinUntil([&] { return status() == allowThenRestart; }, 60000)) << status().toStdString();
    EXPECT_TRUE(engine.storedRecords().first().pageContents.empty());

    // The user agrees: a launcher entry of the program's for Chromium, the session's accessibility on.
    QAbstractButton *allow = nullptr;
    for (QAbstractButton *button : offer.question()->buttons())
        if (offer.question()->buttonRole(button) == QMessageBox::AcceptRole)
            allow = button;
    ASSERT_TRUE(allow);
    allow->click();
    ASSERT_TRUE(spinUntil([&] { return AccessibilityStepOffer::agreed() && !offer.busy(); }, 10000));
    QFile written(userEntry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << userEntry.toStdString();
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(AccessibilityStep::isOurs(text));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=/usr/bin/chromium --force-renderer-accessibility %U"))) << text.toStdString();
    EXPECT_EQ(AccessibilityStep::busEnabled(), true);

    // The running Chromium still keeps its pages: restarting it is what is left to do.
    const QString restart = expected("O Tollbeck não conseguiu ler as páginas abertas: feche e abra de novo o Chromium.",
                                     "Tollbeck could not read the open pages: quit and restart Chromium.");
    EXPECT_TRUE(spinUntil([&] { return status() == restart; }, 30000)) << status().toStdString();

    // Restarted from the desktop, now through the program's entry: the page is read, and its watched words
    // raise the band and the device event.
    before->quit();
    before.reset();
    DesktopLauncher after(QStringLiteral("chromium.desktop"));
    ASSERT_EQ(after.entry(), userEntry);
    after.launch(shop);
    ASSERT_TRUE(spinUntil([&] { return !engine.storedRecords().first().pageContents.empty(); }, 60000))
        << "the page's text was never read; status: " << status().toStdString();
    EXPECT_TRUE(deviceEvents(*watcher.serverRuleId).isEmpty());
    sold = true;
    const std::optional<Json> event = firstDeviceEvent(*watcher.serverRuleId);
    ASSERT_TRUE(event) << "no device event; status: " << status().toStdString();
    EXPECT_EQ((*event)["message"], "Novo pedido #9 pago");
    const QString band = QString::fromStdString((*event)["dedupeKey"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(expectBandWithSound(band, QColor(0x16, 0xA3, 0x4A)));
    after.quit();

    // Undone: the program's entry is gone and the session's accessibility is off again.
    offer.undo();
    ASSERT_TRUE(spinUntil([&] { return !offer.busy(); }, 10000));
    EXPECT_FALSE(AccessibilityStepOffer::agreed());
    EXPECT_FALSE(QFile::exists(userEntry));
    EXPECT_EQ(AccessibilityStep::busEnabled(), false);
}
