// Content watching on a manual clock, one pass at a time, with a page reader, a judge and an image reader
// the test controls: which pages are read and when, what a reading is compared with, which new lines
// alert, and the verdicts of image watchers.

#include "support/Language.h"
#include "support/QtPrinters.h"
#include "CenterFixture.h"

#include "readers/BrowserObservation.h"
#include "readers/NativePageObserver.h"
#include "sitevisits/PageContent.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString chromium = QStringLiteral("org.chromium.Chromium");

OpenPage page(const QString &address, std::optional<QString> instance = std::nullopt)
{
    OpenPage p;
    p.url = *Url::parse(address);
    p.app = QStringLiteral("Chromium");
    p.bundleIdentifier = chromium;
    p.instanceID = std::move(instance);
    return p;
}

const QString orders = QStringLiteral("https://shop.com/orders");
const char *ordersWatcher =
    R"({"color":"#16a34a","host":"shop.com","observation":"page_content","semanticRequest":"new orders",
        "localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pedido"}]}]}})";
const char *imageWatcher = R"({"color":"#16a34a","host":"shop.com","observation":"page_content","semanticRequest":"new orders","visualDetector":"nudity"})";

// Page texts by address, read off the main thread as the real reader is.
struct Pages
{
    QMutex lock;
    QHash<QString, Reading> texts;
    QStringList reads;

    void set(const QString &address, const QString &text)
    {
        QMutexLocker locked(&lock);
        texts.insert(address, Reading::ofText(text));
    }
    Reading read(const OpenPage &page)
    {
        QMutexLocker locked(&lock);
        reads.append(page.url.text());
        return texts.value(page.url.text(), Reading::permissionRequired());
    }
    QStringList takeReads()
    {
        QMutexLocker locked(&lock);
        return std::exchange(reads, {});
    }
};

class ContentWatchingTest : public CenterTest
{
protected:
    ContentWatchingTest()
    {
        SiteVisitCenter::Observation observation;
        observation.readContent = [this](const OpenPage &p) { return pages.read(p); };
        makeCenter(std::move(observation));
        QObject::connect(center.get(), &SiteVisitCenter::diagnostic, [this](const QString &code, const std::optional<QString> &, std::optional<qint64>) {
            diagnostics.append(code);
        });
        // The application's judge: the watcher's local rule.
        center->semanticContentMatches = [this](SiteVisitRequest r, QString current, std::optional<QString> previous, double,
                                                std::optional<double>, double) { return judgeWith(this, r, current, previous); };
        center->screenLocked = [this] { return locked; };
        center->reloadPage = [this](const OpenPage &) { ++reloads; };
        center->visualBrowser = [] { return std::optional<QString>(chromium); };
        center->readVisualContent = [this](OpenPage, bool) { return visualWith(this); };
    }
    static QCoro::Task<QStringList> judgeWith(ContentWatchingTest *self, SiteVisitRequest r, QString current,
                                              std::optional<QString> previous)
    {
        ++self->judgements;
        if (self->judgeFailure)
            std::rethrow_exception(self->judgeFailure);
        if (!r.localMatch)
            throw BrowserObservation::RuleRequired();
        co_return r.localMatch->matching(current, previous, false);
    }
    static QCoro::Task<VisualReading> visualWith(ContentWatchingTest *self)
    {
        co_return self->verdicts.isEmpty() ? VisualReading{VisualReading::Kind::busy, {}, {}, {}} : self->verdicts.takeFirst();
    }

    Pages pages;
    QStringList diagnostics;
    int judgements = 0;
    std::exception_ptr judgeFailure;
    bool locked = false;
    std::atomic<int> reloads{0};
    QList<VisualReading> verdicts;
};

VisualReading clean()
{
    return {VisualReading::Kind::content, {}, {}, {}};
}

VisualReading explicitPhoto()
{
    return {VisualReading::Kind::content, {}, {VisualKind::photo}, {}};
}

} // namespace

// ---- scheduling

TEST_F(ContentWatchingTest, AtMostFourPagesAreReadAtOnceNeverReadPagesFirstAndQuietPagesLessOften)
{
    add(ordersWatcher);
    QList<OpenPage> open;
    for (int i = 1; i <= 6; ++i) {
        const QString address = orders + QString::number(i);
        pages.set(address, QStringLiteral("Pedidos"));
        open.append(page(address));
    }
    pass(open);
    EXPECT_EQ(pages.takeReads().size(), 4);
    pass(open);
    const QStringList second = pages.takeReads();
    EXPECT_TRUE(second.contains(orders + QStringLiteral("5")) && second.contains(orders + QStringLiteral("6"))) << second.join(u' ').toStdString();

    // One page on its own (of an application not in front): read every 0.5 s while it changes, then ever
    // less often as it stays the same.
    center->visualBrowser = [] { return std::optional<QString>(); };
    add(R"({"color":"#000000","host":"quiet.org","observation":"page_content","semanticRequest":"new orders",
            "localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pedido"}]}]}})");
    const OpenPage quiet = page(QStringLiteral("https://quiet.org/"));
    pages.set(quiet.url.text(), QStringLiteral("the same"));
    QList<double> readTimes;
    for (int step = 0; step < 250; ++step) {
        pass({quiet}, 0.1);
        if (!pages.takeReads().isEmpty())
            readTimes.append(clock.now());
    }
    ASSERT_GE(readTimes.size(), 14);
    EXPECT_NEAR(readTimes.at(2) - readTimes.at(1), 0.5, 0.15);
    EXPECT_NEAR(readTimes.last() - readTimes.at(readTimes.size() - 2), 4.0, 0.15);
}

// A tab's own reload changes its text (a clock, a feed): behind the lock it is reloaded all the same, 50 s
// after the first locked check and every minute after, and not read while a reload settles.
TEST_F(ContentWatchingTest, BehindALockedScreenATabIsReloadedEveryMinuteWhateverItsText)
{
    add(ordersWatcher);
    OpenPage tab = page(orders);
    tab.scriptTab = ScriptTab{chromium, 1, 1};
    pages.set(orders, QStringLiteral("Estoque\nAtualizado 0"));
    pass({tab});
    locked = true;
    const double firstCheck = clock.now() + 1;
    std::vector<double> reloadTimes;
    std::vector<double> readTimes;
    for (int i = 1; i <= 400; ++i) {
        pages.set(orders, QStringLiteral("Estoque\nAtualizado %1").arg(i));
        const int before = reloads;
        pass({tab});
        NativePageObserver::pool()->waitForDone(5000); // the reload runs there
        if (reloads > before)
            reloadTimes.push_back(clock.now() - firstCheck);
        if (!pages.takeReads().isEmpty())
            readTimes.push_back(clock.now() - firstCheck);
    }
    ASSERT_GE(reloadTimes.size(), 6u) << "reloaded only at " << ::testing::PrintToString(reloadTimes);
    EXPECT_NEAR(reloadTimes.at(0), 50, 1);
    for (size_t i = 1; i < reloadTimes.size(); ++i)
        EXPECT_NEAR(reloadTimes.at(i) - reloadTimes.at(i - 1), 60, 1);
    for (double read : readTimes)
        for (double reload : reloadTimes)
            EXPECT_FALSE(read >= reload && read < reload + 10) << "read at " << read << " s, " << read - reload << " s after a reload";
    EXPECT_GT(readTimes.size(), 100u);

    // Tabs that navigate on while the screen stays locked: the engine forgets the addresses left behind.
    const qsizetype oneTab = center->engineMemory();
    for (int i = 0; i < 600; ++i) {
        OpenPage moved = tab;
        moved.url = *Url::parse(orders + QStringLiteral("?page=%1").arg(i / 10));
        pages.set(moved.url.text(), QStringLiteral("Estoque\nPágina %1").arg(i / 10));
        pass({moved});
    }
    NativePageObserver::pool()->waitForDone(5000);
    EXPECT_LE(center->engineMemory(), oneTab + 20) << "the addresses of a long locked night pile up";

    const int reloadsLocked = reloads;
    locked = false;
    for (int i = 0; i < 30; ++i)
        pass({tab}, 5);
    NativePageObserver::pool()->waitForDone(5000);
    EXPECT_EQ(reloads, reloadsLocked) << "reloaded with the screen unlocked";
}

// ---- comparing and text verdicts

TEST_F(ContentWatchingTest, OnlyANewMatchingLineAlertsOnceAndAnUnchangedPageIsNeitherJudgedNorSaved)
{
    const QUuid id = add(ordersWatcher);
    pages.set(orders, QStringLiteral("Pedidos\nPedido #1041 pago"));
    pass({page(orders)});
    EXPECT_EQ(diagnostics, (QStringList{QStringLiteral("captured"), QStringLiteral("baseline")}));
    EXPECT_TRUE(visits.isEmpty());
    EXPECT_EQ(status(id), expected("Monitorando o texto acessível nas páginas e apps selecionados.",
                                   "Monitoring accessible text in the selected pages and apps."));

    const int judged = judgements;
    const int writes = memory.writes;
    pass({page(orders)});
    pass({page(orders)});
    EXPECT_EQ(judgements, judged) << "an unchanged page was judged";
    EXPECT_EQ(memory.writes, writes) << "an unchanged page was saved";

    pages.set(orders, QStringLiteral("Pedidos\n  Novo pedido #2002 aguardando  \nPedido #1041 pago"));
    pass({page(orders)});
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().reason, QStringLiteral("Novo pedido #2002 aguardando"));
    EXPECT_EQ(visits.first().url, orders);
    EXPECT_EQ(record(id).visits, 1);
    EXPECT_EQ(center->history().size(), 1);
    EXPECT_EQ(diagnostics.last(), QStringLiteral("matched"));
    const std::optional<PageContentState> kept = pageState(record(id).pageContents, PageContentObservation(page(orders), {}).id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->announced->size(), 2);

    // The same text again, or a line only slightly edited: nothing more.
    pass({page(orders)});
    pages.set(orders, QStringLiteral("Pedidos\nNovo pedido #2003 aguardando\nPedido #1041 pago"));
    pass({page(orders)});
    EXPECT_EQ(visits.size(), 1);

    // A page that stops giving text: reported, and the status says so.
    {
        QMutexLocker locked(&pages.lock);
        pages.texts.insert(orders, Reading::permissionRequired());
    }
    pass({page(orders)}, 5);
    EXPECT_EQ(diagnostics.last(), QStringLiteral("source_unreadable"));
    EXPECT_EQ(status(id), expected("As páginas ou apps selecionados não estão expondo texto acessível.",
                                   "The selected pages or apps are not exposing accessible text."));
}

TEST_F(ContentWatchingTest, APageOpenedLaterIsComparedWithNothingVisibleAndAReopenedTabKeepsItsState)
{
    const QUuid id = add(ordersWatcher);
    pages.set(orders, QStringLiteral("Pedidos"));
    pass({page(orders)});

    // A page that opens after the watcher began: its first reading can alert.
    const QString later = QStringLiteral("https://shop.com/later");
    pages.set(later, QStringLiteral("Pedido novo #9"));
    pass({page(orders), page(later)});
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().url, later);

    // The tab comes back under another identity with the same text: its state moves, nothing is judged.
    const PageContentObservation before(page(later), {});
    const double observedAt = pageState(record(id).pageContents, before.id)->observedAt;
    const int judged = judgements;
    pass({page(orders), page(later, QStringLiteral("tab-2"))});
    const PageContentObservation after(page(later, QStringLiteral("tab-2")), {});
    EXPECT_EQ(judgements, judged);
    EXPECT_FALSE(record(id).pageContents.contains(before.id));
    ASSERT_TRUE(record(id).pageContents.contains(after.id));
    EXPECT_EQ(pageState(record(id).pageContents, after.id)->observedAt, observedAt);
    EXPECT_EQ(visits.size(), 1);
}

TEST_F(ContentWatchingTest, AClosedPageKeptPackedIsSavedWholeAndComparedWhenItReopens)
{
    const QUuid id = add(ordersWatcher);
    QString list = QStringLiteral("Pedidos\nPedido #1041 pago\n");
    for (int line = 0; line < 40; ++line)
        list += QStringLiteral("Cliente %1 comprou o item %2\n").arg(line).arg(line * 7);
    pages.set(orders, list);
    const QString other = QStringLiteral("https://shop.com/other");
    pages.set(other, QStringLiteral("Outra página"));
    pass({page(orders)});

    // The list closes; the watcher keeps its state packed, and saves it whole.
    pass({page(other)});
    pass({page(other)});
    const QString ordersID = PageContentObservation(page(orders), {}).id;
    ASSERT_TRUE(record(id).pageContents.at(ordersID).isPacked());
    center->saveChangedContent();
    runTask(center->settled());
    const Json saved = Json::parse(memory.saved.at(QStringLiteral("a")).toStdString());
    EXPECT_EQ(saved["records"][0]["pageContents"][ordersID.toStdString()]["source"], PageContentObservation(page(orders), list).source().toStdString());

    // It reopens as it was: nothing new. Then a new order: that line alone alerts.
    const int judged = judgements;
    pass({page(orders), page(other)});
    EXPECT_EQ(judgements, judged);
    pages.set(orders, QStringLiteral("Novo pedido #2002 aguardando\n") + list);
    pass({page(orders), page(other)});
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().reason, QStringLiteral("Novo pedido #2002 aguardando"));
}

TEST_F(ContentWatchingTest, JudgeFailuresAreShownAndUnprovableContentIsNotJudgedAgain)
{
    const QUuid id = add(ordersWatcher);
    pages.set(orders, QStringLiteral("Pedidos"));
    pass({page(orders)});

    judgeFailure = std::make_exception_ptr(BrowserObservation::Unavailable());
    pages.set(orders, QStringLiteral("Pedidos 2"));
    pass({page(orders)});
    EXPECT_EQ(status(id), expected("Esta leitura não comprova a condição; aguardando mudança no conteúdo.",
                                   "This reading does not prove the condition; waiting for the content to change."));
    const int judged = judgements;
    pass({page(orders)});
    EXPECT_EQ(judgements, judged) << "the same unprovable content was judged again";

    judgeFailure = std::make_exception_ptr(std::runtime_error("judge down"));
    pages.set(orders, QStringLiteral("Pedidos 3"));
    pass({page(orders)});
    EXPECT_EQ(status(id), expected("Não consegui avaliar o conteúdo completo; tentando novamente.",
                                   "Could not evaluate the whole content; retrying."));
    pages.takeReads();
    pass({page(orders)}, 2.9);
    EXPECT_TRUE(pages.takeReads().isEmpty()) << "read again before the retry delay and its interval";
    pass({page(orders)}, 0.2);
    EXPECT_EQ(pages.takeReads().size(), 1);
}

// A match is announced at once and written in the background: a write that fails is retried, with the
// match kept in memory, until storage takes it. A restart before the write landed reads the document
// from before the match, and the same page announces it once more.
TEST_F(ContentWatchingTest, AMatchIsAnnouncedAtOnceAndWrittenOnceStorageTakesIt)
{
    const QUuid id = add(ordersWatcher);
    pages.set(orders, QStringLiteral("Pedidos"));
    pass({page(orders)});
    runTask(center->settled());

    memory.writable = false;
    pages.set(orders, QStringLiteral("Pedidos\nPedido novo #7"));
    pass({page(orders)});
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().reason, QStringLiteral("Pedido novo #7"));
    runTask(center->settled());
    EXPECT_EQ(center->storageError(), expected("Ainda não consegui salvar os monitores deste computador; tentando de novo.",
                                               "Could not save this computer's watchers yet; retrying."));
    EXPECT_EQ(record(id).visits, 1) << "kept in memory while the write is retried";
    EXPECT_EQ(center->history().size(), 1);

    memory.writable = true;
    center->retryStorage();
    runTask(center->settled());
    EXPECT_EQ(center->storageError(), std::nullopt);
    EXPECT_EQ(memory.document(QStringLiteral("a"))["records"][0]["visits"], 1);
    EXPECT_EQ(memory.document(QStringLiteral("a"))["history"].size(), 1u);
    pass({page(orders)});
    EXPECT_EQ(visits.size(), 1) << "announced once";

    // The program ends before the next match is written.
    memory.held = true;
    pages.set(orders, QStringLiteral("Pedidos\nPedido novo #7\nPedido novo #8"));
    pass({page(orders)});
    ASSERT_EQ(visits.size(), 2);
    memory.writable = false;
    center.reset();
    memory.held = false;
    runTask(QCoro::sleepFor(std::chrono::milliseconds(20)));
    memory.writable = true;
    makeCenter({.readContent = [this](const OpenPage &p) { return pages.read(p); }});
    center->semanticContentMatches = [this](SiteVisitRequest r, QString current, std::optional<QString> previous, double,
                                            std::optional<double>, double) { return judgeWith(this, r, current, previous); };
    center->visualBrowser = [] { return std::optional<QString>(chromium); };
    EXPECT_EQ(record(id).visits, 1);
    pass({page(orders)});
    ASSERT_EQ(visits.size(), 3) << "the unwritten match is announced again after the restart";
    EXPECT_EQ(visits.last().reason, QStringLiteral("Pedido novo #8"));
}

TEST_F(ContentWatchingTest, AWatcherOverItsPageTextBudgetSaysSoAndItsDocumentStaysSmall)
{
    const QUuid id = add(ordersWatcher);
    QList<OpenPage> open;
    for (int i = 0; i < 28; ++i) {
        const QString address = orders + QString::number(i);
        pages.set(address, QString::number(i) + QStringLiteral("x").repeated(23'500));
        open.append(page(address));
    }
    for (int i = 0; i < 7; ++i)
        pass(open);
    EXPECT_EQ(status(id), expected("Este monitor já guarda texto demais das páginas abertas. Restrinja o escopo para continuar.",
                                   "This watcher already keeps too much page text. Narrow its scope to continue."));
    EXPECT_LT(record(id).pageContents.size(), 28u);
    EXPECT_GT(record(id).pageContents.size(), 15u);
    center->saveChangedContent();
    runTask(center->settled());
    EXPECT_LT(memory.saved.at(QStringLiteral("a")).toUtf8().size(), 600 * 1024);
}

// Pages that closed give their room to new ones: a watcher whose closed pages filled its budget goes on
// watching the pages opened since.
TEST_F(ContentWatchingTest, ClosedPagesGiveTheirTextBudgetToNewPages)
{
    const QUuid id = add(ordersWatcher);
    const auto group = [&](const QString &prefix) {
        QList<OpenPage> open;
        for (int i = 0; i < 20; ++i) {
            const QString address = orders + prefix + QString::number(i);
            pages.set(address, prefix + QString::number(i) + QStringLiteral("x").repeated(23'000));
            open.append(page(address));
        }
        return open;
    };
    const QList<OpenPage> first = group(QStringLiteral("first"));
    for (int i = 0; i < 7; ++i)
        pass(first);
    ASSERT_EQ(record(id).pageContents.size(), 20u);

    // Those pages close and twenty others open.
    const QList<OpenPage> second = group(QStringLiteral("second"));
    for (int i = 0; i < 7; ++i)
        pass(second);
    EXPECT_NE(status(id), expected("Este monitor já guarda texto demais das páginas abertas. Restrinja o escopo para continuar.",
                                   "This watcher already keeps too much page text. Narrow its scope to continue."));
    int kept = 0;
    for (const auto &[pageID, state] : record(id).pageContents)
        kept += QString::fromStdString(state.stored().value("source", std::string())).contains(QStringLiteral("second")) ? 1 : 0;
    EXPECT_EQ(kept, 20) << "every page open now is watched";
    center->saveChangedContent();
    runTask(center->settled());
    EXPECT_LT(memory.saved.at(QStringLiteral("a")).toUtf8().size(), 600 * 1024);
}

// What the engine remembers of pages and watchers goes with them: pages whose text changed long ago, and
// every memory of a watcher that is removed.
TEST_F(ContentWatchingTest, TheEngineForgetsClosedPagesAndRemovedWatchers)
{
    const qsizetype empty = center->engineMemory();
    const QUuid text = add(ordersWatcher);
    const QUuid image = add(imageWatcher);
    const QUuid plain = add(R"({"color":"#000000","host":"shop.com"})");
    for (int round = 0; round < 20; ++round) {
        QList<OpenPage> open;
        for (int i = 0; i < 5; ++i) {
            const QString address = orders + QString::number(round * 5 + i);
            pages.set(address, QStringLiteral("Pedido %1").arg(round));
            open.append(page(address));
        }
        for (int i = 0; i < 3; ++i) {
            verdicts = {explicitPhoto(), explicitPhoto()};
            pass(open, 20);
        }
    }
    const qsizetype busy = center->engineMemory();
    EXPECT_LT(busy, empty + 200) << "pages closed long ago are forgotten";

    for (const QUuid &id : {text, image, plain})
        center->remove(id);
    runTask(center->settled());
    // Pages change every minute here: those of the last five minutes are still remembered as changed.
    EXPECT_LE(center->engineMemory(), empty + 25) << "only the recent pages' change times remain";
}

// A page whose text changes at every reading, each write of the document still running at the next
// reading: the changes are written together, about every 10 s.
TEST_F(ContentWatchingTest, ChangedPageContentsAreWrittenAtMostEveryTenSeconds)
{
    add(ordersWatcher);
    const int writes = memory.writes;
    for (int i = 0; i < 120; ++i) {
        pages.set(orders, QStringLiteral("Estoque\nAtualizado %1").arg(i));
        memory.held = true;
        pass({page(orders)}, 0.5);
        memory.held = false;
        runTask(center->settled());
    }
    EXPECT_GE(memory.writes - writes, 5);
    EXPECT_LE(memory.writes - writes, 7);
}

// ---- image verdicts

TEST_F(ContentWatchingTest, TwoExplicitVerdictsAlertAndRepeatsAreSpacedAndFlushed)
{
    const QUuid id = add(imageWatcher);
    verdicts = {clean()};
    const int writes = memory.writes;
    pass({page(orders)}, 1.2);
    EXPECT_EQ(diagnostics.last(), QStringLiteral("no_match"));
    EXPECT_EQ(memory.writes, writes + 1) << "the first state of a page is saved";
    EXPECT_EQ(status(id), expected("Analisando o que está na tela neste computador, sem enviar capturas.",
                                   "Analyzing what is on screen on this computer without uploading captures."));
    // A minute of the same clean verdict changes nothing stored: nothing is written.
    for (int i = 0; i < 50; ++i) {
        verdicts = {clean()};
        pass({page(orders)}, 1.2);
    }
    runTask(center->settled());
    EXPECT_EQ(memory.writes, writes + 1);

    verdicts = {explicitPhoto()};
    pass({page(orders)}, 1.2);
    EXPECT_EQ(diagnostics.last(), QStringLiteral("no_match"));
    EXPECT_TRUE(visits.isEmpty());
    verdicts = {explicitPhoto()};
    pass({page(orders)}, 1.2);
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().reason, QStringLiteral("\U0001F4F7"));
    EXPECT_EQ(diagnostics.last(), QStringLiteral("matched"));
    EXPECT_EQ(status(id), expected("Conteúdo explícito na tela · alertando a cada 8 s até você sair.",
                                   "Explicit content on screen · alerting every 8 s until you leave."));

    // Still there 2 s later: a duplicate; 8 s after the alert: the next alert, kept in memory and
    // written with the next flush of changed contents.
    verdicts = {explicitPhoto()};
    pass({page(orders)}, 2);
    EXPECT_EQ(diagnostics.last(), QStringLiteral("duplicate"));
    const int writesBefore = memory.writes;
    verdicts = {explicitPhoto()};
    pass({page(orders)}, 6);
    EXPECT_EQ(visits.size(), 2);
    EXPECT_TRUE(visits.last().repeated);
    EXPECT_EQ(memory.writes, writesBefore) << "a repeat is not written at once";
    pass({page(orders)}, 11);
    runTask(center->settled());
    EXPECT_GT(memory.writes, writesBefore) << "a repeat was never written";
    EXPECT_EQ(Json::parse(memory.saved.at(QStringLiteral("a")).toStdString())["records"][0]["visits"], 2);

    // Pages of another application than the one in front are not looked at.
    OpenPage other = page(orders);
    other.bundleIdentifier = QStringLiteral("org.mozilla.firefox");
    const int count = int(diagnostics.size());
    verdicts = {explicitPhoto()};
    pass({other}, 2);
    EXPECT_EQ(diagnostics.size(), count);
}
