// The observation engine on a manual clock, driven one pass at a time: the gates of a pass, what a pass
// hands to each watcher, the presence of plain visit watchers, and the queue and evaluation of subject
// watchers' readings.

#include "support/Language.h"
#include "support/QtPrinters.h"
#include "CenterFixture.h"

#include "readers/BrowserObservation.h"
#include "readers/NativePageObserver.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

OpenPage page(const QString &address, const QString &app = QStringLiteral("Chromium"),
              const QString &bundle = QStringLiteral("org.chromium.Chromium"))
{
    OpenPage p;
    p.url = *Url::parse(address);
    p.app = app;
    p.bundleIdentifier = bundle;
    return p;
}

const QString shopHome = QStringLiteral("https://shop.com/");
const QString elsewhere = QStringLiteral("https://news.org/today");

const char *plainShop = R"({"color":"#16a34a","host":"shop.com"})";
const char *searchShop = R"({"color":"#16a34a","host":"shop.com","contains":"shoes","semanticRequest":"shoe searches"})";
const char *visitShop = R"({"color":"#16a34a","host":"shop.com","semanticRequest":"visits to the shop"})";

struct Diagnostic
{
    QString code;
    std::optional<qint64> count;
    bool operator==(const Diagnostic &) const = default;
};

void PrintTo(const Diagnostic &d, std::ostream *os)
{
    *os << d.code.toStdString() << "(" << (d.count ? std::to_string(*d.count) : "-") << ")";
}

// The judge a test controls: its answers in turn (an answer may throw), each judgement held until the
// manual clock passes `holdFor` seconds when that is set.
struct Judge
{
    struct Call
    {
        QStringList candidates;
        double at = 0;
    };
    QList<std::function<QStringList(const QStringList &)>> answers;
    QList<Call> calls;
    double holdFor = 0;
    ManualClock *clock = nullptr;

    static QCoro::Task<QStringList> judge(Judge *self, QStringList candidates)
    {
        self->calls.append({candidates, self->clock->now()});
        const auto answer = self->answers.isEmpty() ? [](const QStringList &c) { return c; } : self->answers.takeFirst();
        if (self->holdFor > 0)
            co_await self->clock->sleep(self->holdFor, {});
        co_return answer(candidates);
    }
};

class ObservationEngineTest : public CenterTest
{
protected:
    ObservationEngineTest()
    {
        SiteVisitCenter::Observation observation;
        observation.scan = [this](std::function<void(const AddressMonitor::Snapshot &)>) { return scanned(this); };
        makeCenter(std::move(observation));
        QObject::connect(center.get(), &SiteVisitCenter::diagnostic, [this](const QString &code, const std::optional<QString> &, std::optional<qint64> count) {
            diagnostics.append({code, count});
        });
        judge.clock = &clock;
        center->semanticMatches = [this](SiteVisitRequest, QStringList candidates, std::optional<QStringList>, double,
                                         std::optional<double>, double) { return Judge::judge(&judge, std::move(candidates)); };
    }

    // One pass that does not wait for the evaluations it started (they begin at the event loop's next turn).
    void quickPass(const QList<OpenPage> &pages, double after = 1.0)
    {
        clock.advance(after);
        runTask(center->check(pages, false));
        spin(0);
    }
    // One pass through the scan, with a snapshot of the given completeness that confirms every address.
    void scan(const QList<OpenPage> &pages, bool complete, double after = 1.0)
    {
        QSet<QString> addresses;
        for (const OpenPage &p : pages)
            addresses.insert(p.url.text());
        snapshot = AddressMonitor::Snapshot{pages, complete, addresses};
        clock.advance(after);
        runTask(center->check());
    }
    static QCoro::Task<std::optional<AddressMonitor::Snapshot>> scanned(ObservationEngineTest *self)
    {
        if (self->duringScan)
            self->duringScan();
        const std::optional<AddressMonitor::Snapshot> found = self->snapshot; // co_return of a member would move it
        co_return found;
    }

    Judge judge;
    std::optional<AddressMonitor::Snapshot> snapshot;
    std::function<void()> duringScan;
    QList<Diagnostic> diagnostics;
};

} // namespace

// ---- the pass

TEST_F(ObservationEngineTest, APassStopsAtStorageErrorsThenAtAMissingPermissionUnlessPagesAreGiven)
{
    const QUuid id = add(plainShop);
    const QUuid paused = add(R"({"color":"#16a34a","host":"paused.com"})");
    center->setActive(paused, false);
    const QString pausedStatus = status(paused);
    bool permitted = false;
    center->isPermitted = [&] { return permitted; };

    scan({page(shopHome)}, true);
    EXPECT_EQ(status(id), expected("Escolha “Permitir leitura de páginas” no menu do Tollbeck na bandeja para começar.",
                                   "Choose “Allow page reading” in Tollbeck's tray menu to start."));
    EXPECT_EQ(status(paused), pausedStatus);
    EXPECT_FALSE(record(id).seeded) << "nothing was accepted";

    // given pages are read without the permission
    pass({page(shopHome)});
    EXPECT_TRUE(record(id).seeded);
    EXPECT_TRUE(record(id).present);

    // a failed write: the storage text wins over the permission text
    memory.writable = false;
    center->setActive(paused, true);
    runTask(center->settled());
    ASSERT_TRUE(center->storageError());
    scan({page(shopHome)}, true);
    EXPECT_EQ(status(id), expected("Aguardando a recuperação do armazenamento para registrar novas ocorrências.",
                                   "Waiting for storage to recover before recording new occurrences."));
    EXPECT_EQ(status(paused), status(id));

    // the pass retries storage: once writes work, the error is gone and pages are read again
    memory.writable = true;
    permitted = true;
    scan({page(shopHome)}, true);
    runTask(center->settled());
    EXPECT_FALSE(center->storageError());
    scan({page(shopHome)}, true);
    EXPECT_EQ(record(paused).seeded, true);
}

TEST_F(ObservationEngineTest, ABrowserThatHidesItsPagesConcernsOnlyTheWatchersThatCouldHavePagesInIt)
{
    QStringList hidden{QStringLiteral("Chromium")};
    center->hiddenBrowsers = [&] { return hidden; };
    const QUuid anyBrowser = add(plainShop);
    const QUuid inFirefox = add(R"({"color":"#16a34a","host":"shop.com","browser":"firefox"})");
    const QUuid inChromium = add(R"({"color":"#16a34a","host":"news.org","browser":"chromium"})");
    const QUuid chromiumWindows = add(R"({"color":"#16a34a","app":"Chromium","observation":"page_content","semanticRequest":"news"})");
    const QUuid otherApp = add(R"({"color":"#16a34a","app":"Slack","observation":"page_content","semanticRequest":"news"})");
    const QUuid allSites = add(R"({"color":"#16a34a","allSites":true,"observation":"page_content","semanticRequest":"news"})");
    const QUuid paused = add(R"({"color":"#16a34a","host":"paused.com"})");
    center->setActive(paused, false);
    runTask(center->settled());
    const QString restart = expected("O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck "
                                     "pedir (ou no menu do Tollbeck na bandeja) e reinicie o Chromium.",
                                     "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in "
                                     "Tollbeck's tray menu), then restart Chromium.");

    // Firefox shows its pages: they are read while Chromium hides its own.
    scan({page(shopHome, QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"))}, true);
    EXPECT_TRUE(record(inFirefox).seeded);
    EXPECT_TRUE(record(inFirefox).present);
    EXPECT_TRUE(record(anyBrowser).present);
    const struct
    {
        const char *watcher;
        QUuid id;
        bool told;
    } cases[] = {
        {"a site in any browser", anyBrowser, true},    {"a site in Firefox", inFirefox, false},
        {"a site in Chromium", inChromium, true},       {"Chromium's windows", chromiumWindows, true},
        {"another application", otherApp, false},       {"every site", allSites, true},
        {"a paused watcher", paused, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(status(c.id) == restart, c.told) << c.watcher << ": " << status(c.id).toStdString();
    EXPECT_EQ(status(paused), QStringLiteral("Pausado."));

    // Later readings keep the text while Chromium hides its pages; restarted, the watchers are back to
    // their own statuses.
    pass({page(shopHome, QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"))});
    EXPECT_EQ(status(allSites), restart);
    hidden.clear();
    scan({page(shopHome, QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"))}, true);
    for (const QUuid &id : {anyBrowser, inChromium, chromiumWindows, allSites})
        EXPECT_NE(status(id), restart);
    EXPECT_EQ(status(inChromium), QStringLiteral("Acompanhando ") + record(inChromium).request.label() + QStringLiteral(" neste computador."));
}

TEST_F(ObservationEngineTest, ChangedPageContentsAreWrittenOnceTheyAreTenSecondsOld)
{
    add(plainShop);
    const int writes = memory.writes;
    center->markContentChanged();
    clock.advance(9.9);
    runTask(center->check({}, true));
    runTask(center->settled());
    EXPECT_EQ(memory.writes, writes);
    clock.advance(0.1);
    runTask(center->check({}, true));
    runTask(center->settled());
    EXPECT_EQ(memory.writes, writes + 1);
}

TEST_F(ObservationEngineTest, ASnapshotThatArrivesAfterAnAccountSwitchIsDropped)
{
    const QUuid id = add(plainShop);
    duringScan = [&] { center->selectAccount(QStringLiteral("b")); };
    scan({page(shopHome)}, true);
    EXPECT_FALSE(center->lastPassAt());
    EXPECT_TRUE(center->lastOpenPages().isEmpty());
    duringScan = {};
    center->selectAccount(QStringLiteral("a"));
    runTask(center->settled());
    scan({page(shopHome)}, true);
    EXPECT_TRUE(center->lastPassAt());
    EXPECT_TRUE(record(id).seeded);
}

// ---- accepting a pass

TEST_F(ObservationEngineTest, OwnPagesAreNeverWatchedAndNothingReadableShowsTheWaitingText)
{
    const QUuid id = add(R"({"color":"#16a34a","host":"shop.com"})");
    int windowReads = 0;
    QList<QStringList> notificationAsks;
    center->appWindows = [&](const QStringList &, bool) {
        ++windowReads;
        return QList<OpenPage>();
    };
    center->notificationPages = [&](const QStringList &apps, const QStringList &hosts, const QSet<QString> &, bool allApps) {
        notificationAsks.append(apps + hosts + QStringList{allApps ? QStringLiteral("all") : QStringLiteral("some")});
        return QList<OpenPage>();
    };
    const QString waiting = expected("Aguardando uma página acessível; a sessão e o navegador precisam estar disponíveis.",
                                     "Waiting for an accessible page; the session and browser must be available.");

    const OpenPage own = page(shopHome, QStringLiteral("TOLLBECK"), QStringLiteral("org.example.other"));
    const OpenPage program = page(shopHome, QStringLiteral("Anything"), QStringLiteral("app.harkwell.macos"));
    pass({own, program});
    EXPECT_EQ(status(id), waiting);
    EXPECT_FALSE(center->lastPassAt());
    EXPECT_EQ(center->lastOpenPages(), (QList<OpenPage>{own, program})) << "the pages as given";
    EXPECT_EQ(windowReads, 0) << "no content watcher asks for windows";
    EXPECT_EQ(notificationAsks, QList<QStringList>{QStringList{QStringLiteral("some")}});

    // a kept page named like this program is still a page
    const OpenPage kept = page(shopHome, QStringLiteral("Tollbeck"), QStringLiteral("app.harkwell.macos.kept"));
    pass({kept});
    EXPECT_TRUE(center->lastPassAt());
    EXPECT_TRUE(record(id).present);
}

TEST_F(ObservationEngineTest, ApplicationWindowsJoinOnlyForApplicationsThatShowNoPage)
{
    add(R"({"color":"#16a34a","app":"Notes","observation":"page_content","semanticRequest":"new notes"})");
    QList<QStringList> asked;
    const OpenPage notes = page(QStringLiteral("app://org.example.Notes/1"), QStringLiteral("Notes"), QStringLiteral("org.example.Notes"));
    const OpenPage chromiumWindow = page(QStringLiteral("app://org.chromium.Chromium/1"));
    const OpenPage ownWindow = page(QStringLiteral("app://app.harkwell.macos/1"), QStringLiteral("Harkwell"), QStringLiteral("app.harkwell.macos"));
    center->appWindows = [&](const QStringList &names, bool) {
        asked.append(names);
        return QList<OpenPage>{notes, chromiumWindow, ownWindow};
    };
    pass({page(elsewhere)});
    EXPECT_EQ(asked, QList<QStringList>{QStringList{QStringLiteral("Notes")}});
    EXPECT_EQ(center->lastAppWindows(), QList<OpenPage>{notes});
}

// ---- presence of plain visit watchers

TEST_F(ObservationEngineTest, EachVisitInTheHistoryNamesItsWatcher)
{
    add(R"({"color":"#16a34a","host":"shop.com","name":"Carrinho"})");
    add(R"({"color":"#16a34a","host":"market.com","name":"Market.com vendas"})");
    const OpenPage news = page(elsewhere);
    scan({news}, true);
    scan({news, page(QStringLiteral("https://www.shop.com/cart")), page(QStringLiteral("https://market.com/"))}, true);
    QMap<QString, std::optional<QString>> titles;
    for (const SiteVisitEvent &event : center->history())
        titles.insert(event.host, event.title);
    // The host and the watcher's name, or the name alone when it already begins with the host.
    EXPECT_EQ(titles, (QMap<QString, std::optional<QString>>{{QStringLiteral("shop.com"), QStringLiteral("shop.com \u00B7 Carrinho")},
                                                            {QStringLiteral("market.com"), QStringLiteral("Market.com vendas")}}));
}

TEST_F(ObservationEngineTest, ASiteComingIntoViewIsOneVisitUntilItIsGone)
{
    const QUuid id = add(plainShop);
    const OpenPage shop = page(QStringLiteral("https://www.Shop.com/cart"));
    const OpenPage news = page(elsewhere);

    scan({news}, true);
    EXPECT_TRUE(record(id).seeded);
    EXPECT_FALSE(record(id).present);
    const int writes = memory.writes;

    scan({news, shop}, true);
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits[0].url, shop.url.text());
    EXPECT_EQ(visits[0].monitorID, id);
    EXPECT_EQ(visits[0].observedAt, clock.now());
    EXPECT_FALSE(visits[0].observedUptime);
    EXPECT_EQ(record(id).visits, 1);
    ASSERT_EQ(center->history().size(), 1);
    EXPECT_EQ(center->history()[0].host, QStringLiteral("shop.com"));
    EXPECT_EQ(status(id), QStringLiteral("Visto agora · ") + record(id).request.label());
    runTask(center->settled());
    EXPECT_EQ(memory.writes, writes + 1);

    // still open: no further visit, the sighting follows the passes
    scan({news, shop}, false);
    EXPECT_EQ(visits.size(), 1);
    EXPECT_EQ(record(id).lastSeenAt, clock.now());

    // closed while the browser stays listed: gone after one complete pass; back again is a new visit
    scan({news}, false);
    EXPECT_TRUE(record(id).present) << "an incomplete list never shows a site gone";
    scan({news}, true);
    EXPECT_FALSE(record(id).present);
    scan({news, shop}, true);
    EXPECT_EQ(visits.size(), 2);

    // the browser quit: three complete passes before the site counts as gone
    const OpenPage notes = page(QStringLiteral("https://notes.example/"), QStringLiteral("Notes"), QStringLiteral("org.example.Notes"));
    scan({notes}, true);
    scan({notes}, true);
    EXPECT_TRUE(record(id).present);
    EXPECT_EQ(record(id).missed, 2);
    scan({notes}, true);
    EXPECT_FALSE(record(id).present);
    EXPECT_EQ(record(id).missed, 0);

    // passes more than 30 s apart: what appeared in between is the new baseline, not a visit
    scan({news, shop}, true, 30.5);
    EXPECT_EQ(visits.size(), 2);
    EXPECT_TRUE(record(id).present);
    EXPECT_EQ(record(id).visits, 2);
}

TEST_F(ObservationEngineTest, AVisitKeepsTheNewestHundredEventsAndStampsVerificationOnCompleteLists)
{
    const QUuid id = add(plainShop);
    scan({page(elsewhere)}, true);
    const double verified = *record(id).lastVerifiedAt;
    scan({page(elsewhere)}, false);
    EXPECT_EQ(record(id).lastVerifiedAt, verified) << "an incomplete list without a match verifies nothing";

    for (int i = 0; i < 101; ++i) {
        scan({page(shopHome)}, true);
        scan({page(elsewhere)}, true);
    }
    EXPECT_EQ(visits.size(), 101);
    EXPECT_EQ(center->history().size(), 100);
    EXPECT_EQ(center->history().first().date, visits.last().observedAt);

    // a current address the scan did not confirm keeps the stamp where it was
    snapshot = AddressMonitor::Snapshot{{page(shopHome)}, true, {QStringLiteral("https://other/")}};
    clock.advance(2);
    runTask(center->check());
    EXPECT_LT(*record(id).lastVerifiedAt, clock.now());
    snapshot->verifiedAddresses = {shopHome};
    clock.advance(2);
    runTask(center->check());
    EXPECT_EQ(*record(id).lastVerifiedAt, clock.now());
}

TEST_F(ObservationEngineTest, PlainWatchersAreHandledBeforeSubjectWatchers)
{
    const QUuid subject = add(visitShop);
    add(plainShop);
    pass({page(elsewhere)});
    std::optional<qsizetype> queuedAtVisit;
    QObject::connect(center.get(), &SiteVisitCenter::visited, [&](const SiteVisitOccurrence &occurrence) {
        if (occurrence.monitorID != subject)
            queuedAtVisit = center->pendingReadings(subject);
    });
    quickPass({page(shopHome)});
    EXPECT_EQ(queuedAtVisit, 0) << "the subject watcher, first in the list, had not been reached yet";
}

// ---- subject watchers: queueing and evaluating readings

TEST_F(ObservationEngineTest, ASearchWatcherCountsEachNewMatchingAddressOnce)
{
    const QUuid id = add(searchShop);
    const QString a = QStringLiteral("https://shop.com/s?q=a");
    const QString b = QStringLiteral("https://shop.com/s?q=b");
    const QString c = QStringLiteral("https://shop.com/s?q=c");
    const QString d = QStringLiteral("https://shop.com/s?q=d");
    const QString e = QStringLiteral("https://shop.com/s?q=e");

    pass({page(b), page(a)});
    EXPECT_TRUE(judge.calls.isEmpty()) << "a first reading is not judged";
    EXPECT_EQ(diagnostics, (QList<Diagnostic>{{QStringLiteral("captured"), 2}, {QStringLiteral("baseline"), 0}}));
    EXPECT_EQ(record(id).observedAddresses, (QStringList{a, b}));
    EXPECT_EQ(status(id), expected("Leitura inicial registrada; aguardando a próxima navegação.",
                                   "Initial reading saved; waiting for the next navigation."));

    // the same addresses again queue nothing
    diagnostics.clear();
    pass({page(a), page(b)});
    EXPECT_TRUE(diagnostics.isEmpty());

    judge.answers = {[&](const QStringList &) { return QStringList{d, c, QStringLiteral("https://elsewhere/")}; }};
    pass({page(a), page(c), page(d), page(e)});
    ASSERT_EQ(judge.calls.size(), 1);
    EXPECT_EQ(judge.calls[0].candidates, (QStringList{c, d, e}));
    EXPECT_EQ(diagnostics.last(), (Diagnostic{QStringLiteral("matched"), 2}));
    ASSERT_EQ(visits.size(), 2);
    EXPECT_EQ(visits[0].url, c);
    EXPECT_EQ(visits[1].url, d);
    EXPECT_EQ(visits[0].observedUptime, clock.uptime());
    EXPECT_EQ(record(id).visits, 2);
    EXPECT_EQ(center->history().size(), 2);
    EXPECT_EQ(status(id), expected("Pesquisa correspondente detectada.", "Matching search detected."));

    // a address seen within 12 hours is not fresh; an empty answer is no match, not a failure
    judge.answers = {[](const QStringList &) { return QStringList(); }};
    pass({page(b), page(e)});
    EXPECT_TRUE(judge.calls.size() == 1) << "nothing fresh: no judgement";
    EXPECT_EQ(diagnostics.last(), (Diagnostic{QStringLiteral("duplicate"), 0}));
    clock.advance(SiteVisitRecord::memorySpan);
    pass({page(a), page(QStringLiteral("https://shop.com/s?q=f"))});
    ASSERT_EQ(judge.calls.size(), 2);
    EXPECT_EQ(judge.calls[1].candidates, (QStringList{a, QStringLiteral("https://shop.com/s?q=f")}));
    EXPECT_EQ(diagnostics.last(), (Diagnostic{QStringLiteral("no_match"), 0}));
    EXPECT_EQ(center->pendingReadings(id), 0);
    EXPECT_EQ(visits.size(), 2);
}

TEST_F(ObservationEngineTest, AVisitWatcherCountsOneVisitEachTimeItComesBack)
{
    const QUuid id = add(visitShop);
    const QString one = QStringLiteral("https://shop.com/one");
    const QString two = QStringLiteral("https://shop.com/two");
    pass({page(one)});
    EXPECT_EQ(judge.calls.size(), 1) << "a visit watcher's baseline is judged";
    EXPECT_TRUE(record(id).present);
    EXPECT_TRUE(visits.isEmpty());

    pass({page(elsewhere)});
    EXPECT_FALSE(record(id).present);
    EXPECT_EQ(judge.calls.size(), 1) << "an empty reading is not judged";
    pass({page(two)});
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(status(id), expected("Visita detectada.", "Visit detected."));
    pass({page(two), page(one)});
    EXPECT_EQ(visits.size(), 1) << "still present";
    EXPECT_EQ(status(id), expected("Aguardando a próxima visita.", "Waiting for the next visit."));
}

TEST_F(ObservationEngineTest, ReadingsOfOneWatcherAreJudgedInOrderByOneTask)
{
    const QUuid id = add(visitShop);
    const QString one = QStringLiteral("https://shop.com/one");
    const QString two = QStringLiteral("https://shop.com/two");
    judge.holdFor = 5;
    quickPass({page(one)});
    quickPass({page(two)});
    EXPECT_TRUE(center->evaluating(id));
    EXPECT_EQ(center->pendingReadings(id), 2);
    EXPECT_EQ(judge.calls.size(), 1);
    clock.advance(5);
    ASSERT_EQ(judge.calls.size(), 2);
    EXPECT_EQ(judge.calls[1].candidates, QStringList{two});
    clock.advance(5);
    spin(0);
    EXPECT_FALSE(center->evaluating(id)) << "the task ends with its queue";
    EXPECT_EQ(center->pendingReadings(id), 0);
    EXPECT_EQ(record(id).observedAddresses, QStringList{two});
}

TEST_F(ObservationEngineTest, AFailedJudgementIsRetriedEveryThreeSecondsBeforeTheNextReading)
{
    const QUuid id = add(visitShop);
    const QString one = QStringLiteral("https://shop.com/one");
    const auto fail = [](const QStringList &) -> QStringList { throw std::runtime_error("judge down"); };
    judge.answers = {fail, fail};
    const double start = clock.now() + 1;
    quickPass({page(one)});
    EXPECT_EQ(status(id), expected("Não consegui avaliar esta leitura; tentando novamente.", "Could not evaluate this reading; retrying."));
    EXPECT_EQ(diagnostics.last(), (Diagnostic{QStringLiteral("evaluation_failed"), std::nullopt}));
    clock.advance(2.9);
    EXPECT_EQ(judge.calls.size(), 1);
    clock.advance(0.1);
    EXPECT_EQ(judge.calls.size(), 2);
    clock.advance(3);
    ASSERT_EQ(judge.calls.size(), 3);
    EXPECT_EQ(judge.calls[2].at, start + 6);
    spin(0);
    EXPECT_EQ(center->pendingReadings(id), 0);
    EXPECT_EQ(record(id).observedAddresses, QStringList{one});

    // the judge asks for a local rule: its text, no count, and the reading stays
    judge.answers = {[](const QStringList &) -> QStringList { throw BrowserObservation::RuleRequired(); }};
    quickPass({page(elsewhere)});
    quickPass({page(QStringLiteral("https://shop.com/two"))});
    EXPECT_EQ(status(id), BrowserObservation::RuleRequired().description());
    EXPECT_EQ(diagnostics.last(), (Diagnostic{QStringLiteral("rule_missing"), std::nullopt}));
    EXPECT_EQ(center->pendingReadings(id), 1);
}

TEST_F(ObservationEngineTest, ACancelledEvaluationRecordsNothingAndLeavesTheNewTaskItsReadings)
{
    const QUuid id = add(visitShop);
    const QString one = QStringLiteral("https://shop.com/one");
    const QString two = QStringLiteral("https://shop.com/two");
    judge.holdFor = 5;
    quickPass({page(one)});
    center->setActive(id, false);
    center->setActive(id, true);
    EXPECT_FALSE(center->evaluating(id));
    EXPECT_EQ(center->pendingReadings(id), 0);
    quickPass({page(two)});
    EXPECT_EQ(center->pendingReadings(id), 1);

    clock.advance(4); // the first judgement ends: its task was cancelled
    EXPECT_FALSE(record(id).observedAddresses);
    EXPECT_EQ(center->pendingReadings(id), 1) << "the new task's reading stays";
    clock.advance(1);
    spin(0);
    EXPECT_EQ(record(id).observedAddresses, QStringList{two});
    EXPECT_EQ(center->pendingReadings(id), 0);
    center->cancelEvaluation(id);
    center->cancelEvaluation(id);
    EXPECT_FALSE(center->evaluating(id));
}

TEST_F(ObservationEngineTest, SixtyFourWaitingReadingsMakeTheWatcherBehind)
{
    const QUuid id = add(visitShop);
    judge.holdFor = 1000;
    for (int i = 0; i < 65; ++i)
        quickPass({page(QStringLiteral("https://shop.com/%1").arg(i))}, 0);
    EXPECT_EQ(center->pendingReadings(id), 64);
    EXPECT_EQ(status(id), expected("A avaliação está atrasada e pode perder pesquisas; aguardando o interpretador.",
                                   "Evaluation is behind and may miss searches; waiting for the interpreter."));
    clock.advance(1000);
    EXPECT_EQ(center->pendingReadings(id), 63);
    quickPass({page(QStringLiteral("https://shop.com/64"))}, 0);
    EXPECT_EQ(center->pendingReadings(id), 64) << "the reading that was dropped is queued again";
}

TEST_F(ObservationEngineTest, AnUnjudgeableReadingIsWrittenOnceNotOnEveryPass)
{
    const QUuid id = add(visitShop);
    judge.answers = {[](const QStringList &) -> QStringList { throw BrowserObservation::Unavailable(); }};
    const int writes = memory.writes;
    for (int i = 0; i < 5; ++i) {
        pass({page(shopHome)});
        runTask(center->settled());
    }
    EXPECT_EQ(judge.calls.size(), 1);
    EXPECT_EQ(memory.writes, writes + 1);
    EXPECT_FALSE(record(id).observedAddresses);
    EXPECT_TRUE(record(id).recentAddresses.count(shopHome));
    EXPECT_EQ(status(id), expected("Esta leitura não tem evidência suficiente; aguardando a próxima navegação.",
                                   "This reading lacks evidence; waiting for the next navigation."));
}

TEST_F(ObservationEngineTest, WithoutAJudgeTheReadingWaitsForTheInterpreter)
{
    const QUuid id = add(visitShop);
    center->semanticMatches = {};
    quickPass({page(shopHome)});
    EXPECT_EQ(status(id), expected("Aguardando o interpretador para avaliar o assunto.", "Waiting for the interpreter to evaluate the subject."));
    EXPECT_EQ(diagnostics, (QList<Diagnostic>{{QStringLiteral("captured"), 1}}));
    EXPECT_EQ(center->pendingReadings(id), 1);
}

// ---- the sleep guard

namespace {

struct CountingInhibitor : SleepInhibitor
{
    int *asks;
    int *releases;
    bool *grant;
    CountingInhibitor(int *a, int *r, bool *g) : asks(a), releases(r), grant(g) {}
    bool inhibit(const QString &why) override
    {
        EXPECT_EQ(why, QStringLiteral("Tollbeck is watching pages and apps"));
        ++*asks;
        return *grant;
    }
    void release() override { ++*releases; }
};

} // namespace

TEST(SleepGuardTest, HoldsOnceReleasesOnlyWhatItHoldsAndAsksAgainAfterARefusal)
{
    int asks = 0;
    int releases = 0;
    bool grant = false;
    auto inhibitor = std::make_unique<CountingInhibitor>(&asks, &releases, &grant);
    CountingInhibitor *raw = inhibitor.get();
    SleepGuard guard(std::move(inhibitor));

    guard.hold(false);
    EXPECT_EQ(releases, 0);
    guard.hold(true);
    EXPECT_FALSE(guard.isHolding());
    grant = true;
    guard.hold(true);
    guard.hold(true);
    EXPECT_TRUE(guard.isHolding());
    EXPECT_EQ(asks, 2);

    // the desktop withdrew it: the next hold asks again
    raw->lost();
    EXPECT_FALSE(guard.isHolding());
    guard.hold(true);
    EXPECT_EQ(asks, 3);
    guard.hold(false);
    guard.hold(false);
    EXPECT_EQ(releases, 1);
}

// ---- the loops

namespace {

QCoro::Task<void> countPreparation(int *preparations)
{
    ++*preparations;
    co_return;
}

OpenPage chromiumPage(const QString &address)
{
    return page(address);
}

} // namespace

class EngineLoopsTest : public CenterTest
{
protected:
    void start()
    {
        SiteVisitCenter::Observation observation;
        observation.poll = true;
        observation.pages = [this] {
            ++passes;
            return passPages;
        };
        observation.sleepInhibitor = std::make_unique<CountingInhibitor>(&asks, &releases, &grant);
        makeCenter(std::move(observation));
        center->prepareVisuals = [this] { return countPreparation(&preparations); };
        center->foregroundPages = [this] { return foreground; };
        center->visualBrowser = [] { return std::optional<QString>(QStringLiteral("org.chromium.Chromium")); };
        center->readVisualContent = [](OpenPage, bool) -> QCoro::Task<VisualReading> { return noReading(); };
    }
    static QCoro::Task<VisualReading> noReading() { co_return VisualReading{VisualReading::Kind::busy, {}, {}, {}}; }
    // One cycle of each loop, and the work it started.
    void cycle()
    {
        clock.advance(0.25);
        spin(20);
    }
    // Cycles until the condition holds; a loaded machine may need more than one for the work to end.
    bool cycleUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < 100; ++i) {
            cycle();
            if (done())
                return true;
        }
        return false;
    }

    int asks = 0;
    int releases = 0;
    bool grant = true;
    int preparations = 0;
    QList<OpenPage> foreground;
    QList<OpenPage> passPages;
    std::atomic<int> passes = 0; // counted on the thread that collects a pass's pages
};

TEST_F(EngineLoopsTest, TheSleepGuardFollowsActiveWatchersAndImagesArePreparedOnce)
{
    start();
    cycle();
    EXPECT_FALSE(center->holdsSleep());
    const QUuid plain = add(R"({"color":"#16a34a","host":"shop.com"})");
    EXPECT_TRUE(cycleUntil([&] { return center->holdsSleep(); }));
    EXPECT_EQ(preparations, 0) << "no image watcher yet";
    center->setActive(plain, false);
    EXPECT_TRUE(cycleUntil([&] { return !center->holdsSleep(); })) << "a paused watcher does not keep the computer awake";

    const QUuid image = add(R"({"color":"#16a34a","host":"shop.com","observation":"page_content","semanticRequest":"nudity","visualDetector":"nudity"})");
    EXPECT_TRUE(cycleUntil([&] { return center->holdsSleep() && preparations == 1; }));
    add(R"({"color":"#000000","host":"news.org","observation":"page_content","semanticRequest":"nudity","visualDetector":"nudity"})");
    center->remove(image);
    cycle();
    cycle();
    EXPECT_EQ(preparations, 1) << "prepared once in the centre's life";
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(releases, 1);
}

TEST_F(EngineLoopsTest, NoPassRunsWhileNoWatcherIsActive)
{
    start();
    const QUuid plain = add(R"({"color":"#16a34a","host":"shop.com"})");
    ASSERT_TRUE(cycleUntil([&] { return passes > 0; }));
    center->setActive(plain, false);
    ASSERT_TRUE(cycleUntil([&] { return !center->holdsSleep(); }));
    spin(50);
    const int paused = passes;
    for (int i = 0; i < 8; ++i)
        cycle();
    EXPECT_EQ(passes, paused) << "a paused watcher is not read";

    center->setActive(plain, true);
    EXPECT_TRUE(cycleUntil([&] { return passes > paused + 2 && center->holdsSleep(); })) << "passes resume with the watcher";
}

// The program's quit: the event loop ends, and what runs at quit runs before this returns.
void quitEventLoop()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// A change whose write failed is still written at quit: the quit tries the document once more, whether
// its write failed before the quit or fails while the quit waits for it.
TEST_F(EngineLoopsTest, TheQuitWritesOnceMoreADocumentWhoseLastWriteFailed)
{
    const struct
    {
        const char *name;
        bool failsBeforeQuit;
    } cases[] = {
        {"failed before the quit", true},
        {"fails while the quit waits", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        memory.saved.clear();
        start();
        const QUuid id = add(R"({"color":"#16a34a","host":"shop.com"})");
        ASSERT_EQ(memory.document(QStringLiteral("a"))["records"][0]["active"], true);

        memory.failingWrites = 1;
        memory.writeDelayMs = c.failsBeforeQuit ? 0 : 50;
        center->setActive(id, false);
        if (c.failsBeforeQuit) {
            runTask(center->settled());
            ASSERT_TRUE(center->unsaved());
        }
        quitEventLoop();
        EXPECT_EQ(memory.failingWrites, 0);
        EXPECT_EQ(memory.document(QStringLiteral("a"))["records"][0]["active"], false);
        EXPECT_FALSE(center->unsaved());
        center.reset();
    }
}

// While an image watcher is active, the pages of the browser in front are read again between passes and
// replace that browser's pages in the last list; a read that brings another application's pages is
// not taken.
TEST_F(EngineLoopsTest, TheForegroundRefreshPatchesTheBrowserInFront)
{
    const OpenPage other = page(QStringLiteral("https://x.org/"), QStringLiteral("Other"), QStringLiteral("org.other"));
    passPages = {chromiumPage(QStringLiteral("https://shop.com/a")), other};
    start();
    add(R"({"color":"#16a34a","host":"shop.com","observation":"page_content","semanticRequest":"nudity","visualDetector":"nudity"})");
    cycle();
    ASSERT_EQ(center->lastOpenPages().size(), 2);
    passPages.clear(); // passes that bring no pages leave the list as it is

    const auto addresses = [&] {
        QStringList out;
        for (const OpenPage &p : center->lastOpenPages())
            out << p.url.text();
        return out;
    };
    foreground = {page(QStringLiteral("https://shop.com/c"), QStringLiteral("Other"), QStringLiteral("org.other"))};
    for (int i = 0; i < 8; ++i)
        cycle();
    EXPECT_EQ(addresses(), (QStringList{"https://shop.com/a", "https://x.org/"})) << "another application's pages are not taken";

    foreground = {chromiumPage(QStringLiteral("https://shop.com/b"))};
    for (int i = 0; i < 8; ++i)
        cycle();
    EXPECT_EQ(addresses(), (QStringList{"https://x.org/", "https://shop.com/b"}));
}

// A refresh of the pages in front that never ends belongs to the account it started under: after an
// account switch the next account's refreshes run.
TEST_F(EngineLoopsTest, ARefreshHungBeforeAnAccountSwitchDoesNotHoldBackTheNext)
{
    passPages = {chromiumPage(QStringLiteral("https://shop.com/a"))};
    start();
    std::atomic<int> refreshes{0};
    std::atomic<bool> hung{true};
    center->foregroundPages = [&refreshes, &hung] {
        ++refreshes;
        QDeadlineTimer bound(30000);
        while (hung && !bound.hasExpired())
            QThread::msleep(10);
        return QList<OpenPage>();
    };
    const auto release = qScopeGuard([&hung] {
        hung = false;
        NativePageObserver::pool()->waitForDone(5000);
    });
    const char *imageWatcher = R"({"color":"#16a34a","host":"shop.com","observation":"page_content","semanticRequest":"nudity","visualDetector":"nudity"})";
    add(imageWatcher);
    ASSERT_TRUE(cycleUntil([&] { return refreshes == 1; }));

    center->selectAccount(QStringLiteral("b"));
    runTask(center->settled());
    add(imageWatcher);
    EXPECT_TRUE(cycleUntil([&] { return refreshes >= 2; })) << "the next account waits for the refresh of the one left";
}
