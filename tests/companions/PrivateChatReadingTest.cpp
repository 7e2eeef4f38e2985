#include "companions/PrivateChatCenter.h"
#include "readers/NativePageObserver.h"

#include "platform/Clock.h"
#include "support/Coro.h"
#include "support/Language.h"

#include <QProcess>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <gtest/gtest.h>

#include <QMutex>
#include <atomic>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

// The test program runs with HKW_PRIVATE_CHAT_HOSTS="chat.example.test talk.example.test".
namespace {

const QString address = QStringLiteral("https://chat.example.test/c/abc-123");

// A centre with an in-memory store, a manual clock, a real bridge, and a page reader that answers what
// the test gives it (on the reader thread, as the accessibility reader does).
class ReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        PrivateChatCenter::Dependencies deps;
        deps.clock = &clock;
        storageThread.setMaxThreadCount(1);
        deps.storageThread = &storageThread;
        deps.read = [this](const QString &key) {
            if (!store.contains(key))
                return PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::missing, {}};
            return PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::value, store.value(key)};
        };
        deps.write = [this](const std::optional<QString> &value, const QString &key) {
            ++writes;
            if (refuseWrites)
                return false;
            store.insert(key, value.value_or(QString()));
            return true;
        };
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
        deps.bridge = std::make_unique<BrowserBridge>(BrowserBridge::Identity{probe.serverPort(), QStringLiteral("abcdefghijklmnopabcdefghijklmnop")});
        probe.close();
        deps.openAddress = [](const QUrl &) { return true; };
        deps.confirmObserveHere = [this](const PrivateChatRequest &) { return observeHere; };
        deps.companionSource = folder.filePath(QStringLiteral("none"));
        deps.companionDestination = folder.filePath(QStringLiteral("data/BrowserCompanion"));
        deps.readPage = [this](const QString &url) {
            entered.release();
            if (holdReads)
                proceed.acquire();
            QMutexLocker lock(&pageLock);
            readUrls.append(url);
            return page;
        };
        deps.hiddenBrowsers = [this] {
            QMutexLocker lock(&pageLock);
            return hiddenBrowsers;
        };
        center = std::make_unique<PrivateChatCenter>(std::move(deps));
        QObject::connect(center.get(), &PrivateChatsService::pageReadingNeeded, [this] { ++pageReadingAsked; });
        QObject::connect(center.get(), &PrivateChatsService::alerted, [this](const PrivateChatRequest &, int count) { alerts.append(count); });
        QObject::connect(center.get(), &PrivateChatsService::activationTested,
                         [this](const PrivateChatRequest &request) { announced.append(request.word); });
        center->selectAccount(QStringLiteral("u1"));
        runTask(center->settled());
    }
    void TearDown() override
    {
        // A read still on a reader thread, or a save still on the storage thread, calls back into this
        // fixture: they end before the fixture does.
        holdReads = false;
        proceed.release(16);
        center.reset();
        storageThread.waitForDone();
        NativePageObserver::pool()->waitForDone();
    }

    void showPage(const Reading &reading, const QStringList &hiding = {})
    {
        QMutexLocker lock(&pageLock);
        page = reading;
        hiddenBrowsers = hiding;
    }
    // A watcher read on this computer, active; `word` is what it listens for.
    QUuid nativeWatcher(const QString &word = QStringLiteral("ship"))
    {
        showPage(Reading::pageUnavailable());
        const std::optional<QUuid> id = runTask(center->authorize(PrivateChatRequest{address, word, QStringLiteral("#AABBCC"), {}, {}, {}}));
        EXPECT_TRUE(id);
        // The question was answered yes, and open() started a first read: it has ended once the watcher's
        // status tells what that read found.
        const QString unavailable = expected("Acesso salvo. Página indisponível; tentando de novo. Abra a conversa na janela do navegador.",
                                             "Access saved. Page unavailable; retrying automatically. Open the conversation in its browser window.");
        EXPECT_TRUE(spinUntil([&] { return center->status(*id) == unavailable; }));
        return id.value_or(QUuid());
    }
    void readText(const QString &text)
    {
        showPage(Reading::ofText(text));
        runTask(center->pollNativePages());
    }
    const PrivateChatRecord &record() { return center->storedRecords().first(); }

    ManualClock clock;
    QTemporaryDir folder;
    QHash<QString, QString> store;
    int writes = 0;
    bool refuseWrites = false;
    bool observeHere = true;
    QMutex pageLock;
    Reading page;
    QStringList hiddenBrowsers;
    int pageReadingAsked = 0;
    QStringList readUrls;
    std::atomic<bool> holdReads = false;
    QSemaphore entered;
    QSemaphore proceed;
    QList<int> alerts;
    QStringList announced;
    QThreadPool storageThread;
    std::unique_ptr<PrivateChatCenter> center;
};

} // namespace

// Texts, a watched word, and how many times it counts.
static QList<std::tuple<QString, QString, qint64>> wordCases()
{
    const QString composedE = QStringLiteral("caf\u00E9");
    const QString decomposedE = QStringLiteral("cafe\u0301");
    return {
        {QStringLiteral("Ship it, ship."), QStringLiteral("ship"), 2},
        {QStringLiteral("shipping reship ship_1 ship2"), QStringLiteral("ship"), 0},
        {QStringLiteral("ship-it"), QStringLiteral("ship"), 1},
        {QStringLiteral("navios no porto"), QStringLiteral("navio"), 0},
        {QStringLiteral("cafés e ") + composedE, composedE, 1},
        {QStringLiteral("um ") + decomposedE + QStringLiteral(" forte"), composedE, 1},
        {QStringLiteral("SHIP ship Ship"), QStringLiteral("ship"), 3},
        {QStringLiteral("I like c++ and c++."), QStringLiteral("c++"), 2},
        {QStringLiteral("axb a.b"), QStringLiteral("a.b"), 1},
        {QStringLiteral("(x) [x] \\E x"), QStringLiteral("\\E"), 1},
        {QStringLiteral("deploy now deploy now"), QStringLiteral("deploy now"), 2},
    };
}

TEST(WordCountTest, CountsWholeWordsInAnyScriptLetterCaseAside)
{
    const auto cases = wordCases();
    for (const auto &[text, word, count] : cases)
        EXPECT_EQ(PrivateChatCenter::wordCount(text, word), count) << text.toStdString() << " / " << word.toStdString();
}

// The browser companion counts in the page what this computer counts in its reading of it.
TEST(WordCountTest, TheCompanionCountsTheWordAsThisComputerDoes)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    QFile file(QStringLiteral(HKW_COMPANION_DIR "/background.js"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());
    const qsizetype start = source.indexOf(QStringLiteral("function countInPage("));
    const qsizetype end = source.indexOf(QStringLiteral("\n}\n"), start);
    ASSERT_TRUE(start >= 0 && end > start);
    const QString function = source.mid(start, end + 2 - start);
    QJsonArray cases;
    for (const auto &c : wordCases())
        cases.append(QJsonArray{std::get<0>(c), std::get<1>(c)});
    // The function runs as the companion runs it in a tab: alone, on the page's text.
    const QString script = QStringLiteral("const count = (%1);\n"
                                          "const cases = %2;\n"
                                          "console.log(JSON.stringify(cases.map(([text, word]) => {\n"
                                          "  globalThis.document = {body: {innerText: text}};\n"
                                          "  return count(word);\n"
                                          "})));\n")
                               .arg(function, QString::fromUtf8(QJsonDocument(cases).toJson(QJsonDocument::Compact)));
    QProcess run;
    run.start(node, {QStringLiteral("-e"), script});
    ASSERT_TRUE(run.waitForFinished(20000));
    const QJsonArray counted = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
    ASSERT_EQ(counted.size(), cases.size()) << run.readAllStandardError().toStdString();
    int i = 0;
    for (const auto &[text, word, count] : wordCases()) {
        EXPECT_EQ(counted.at(i).toInteger(), count) << text.toStdString() << " / " << word.toStdString();
        EXPECT_EQ(counted.at(i).toInteger(), PrivateChatCenter::wordCount(text, word));
        ++i;
    }
}

TEST_F(ReadingTest, TheFirstReadingIsTheBaseAndOnlyRisesAlert)
{
    const QUuid id = nativeWatcher();
    EXPECT_EQ(readUrls.value(0), address);
    const QString observing = expected("Observando a conversa aberta neste computador · verificado agora",
                                       "Observing displayed conversation on this computer · checked just now");

    readText(QStringLiteral("ship ship ship"));
    EXPECT_EQ(record().counts.value(QStringLiteral("native-page")), 3);
    EXPECT_TRUE(center->history().isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(announced, QStringList{QStringLiteral("ship")});
    EXPECT_EQ(center->status(id), observing);
    EXPECT_TRUE(record().lastVerifiedAt);

    readText(QStringLiteral("ship ship ship ship ship"));
    ASSERT_EQ(center->history().size(), 1);
    EXPECT_EQ(center->history().first().count, 2);
    EXPECT_EQ(alerts, QList<int>{2});
    EXPECT_EQ(record().matches, 2);

    // Fewer occurrences (a message scrolled away): nothing new, nothing saved.
    const int writesBefore = writes;
    readText(QStringLiteral("ship ship ship ship"));
    EXPECT_EQ(writes, writesBefore);
    EXPECT_EQ(alerts.size(), 1);

    readText(QStringLiteral("ship ship ship ship ship ship"));
    EXPECT_EQ(alerts, (QList<int>{2, 1}));
    EXPECT_EQ(center->history().first().count, 1);
    EXPECT_EQ(announced.size(), 1);

    // What was saved is what a restart loads.
    PrivateChatSavedState saved;
    fromJson(json::parse(store.value(PrivateChatSavedState::key(QStringLiteral("u1"))).toUtf8()), saved);
    EXPECT_EQ(saved.records.first().counts.value(QStringLiteral("native-page")), 6);
    EXPECT_EQ(saved.history.size(), 2);
}

TEST_F(ReadingTest, AFailedSaveUndoesTheReadingSoTheNextOneFindsTheSameIncrease)
{
    const QUuid id = nativeWatcher();
    readText(QStringLiteral("ship"));
    const PrivateChatRecord before = record();

    refuseWrites = true;
    readText(QStringLiteral("ship ship ship"));
    EXPECT_EQ(record(), before);
    EXPECT_TRUE(center->history().isEmpty());
    EXPECT_TRUE(alerts.isEmpty());

    // The storage error is mended and the account reloaded: the same increase is found.
    refuseWrites = false;
    center->reloadAccount();
    runTask(center->settled());
    readText(QStringLiteral("ship ship ship"));
    EXPECT_EQ(alerts, QList<int>{2});
    EXPECT_EQ(center->status(id), expected("Observando a conversa aberta neste computador · verificado agora",
                                           "Observing displayed conversation on this computer · checked just now"));
}

TEST_F(ReadingTest, UnreadablePagesOnlyChangeTheStatusLine)
{
    const QUuid id = nativeWatcher();
    readText(QStringLiteral("ship"));
    const PrivateChatRecord before = record();
    const QList<std::tuple<Reading, QStringList, QString>> cases{
        {Reading::permissionRequired(), {},
         expected("Escolha “Permitir leitura de páginas” no menu do Tollbeck na bandeja para começar.",
                  "Choose “Allow page reading” in Tollbeck's tray menu to start.")},
        {Reading::pageUnavailable(), {},
         expected("Acesso salvo. Página indisponível; tentando de novo. Abra a conversa na janela do navegador.",
                  "Access saved. Page unavailable; retrying automatically. Open the conversation in its browser window.")},
        // The conversation is not found while a browser keeps its pages to itself: restarting it is the way.
        {Reading::pageUnavailable(), {QStringLiteral("Chromium")},
         expected("O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir (ou no "
                  "menu do Tollbeck na bandeja) e reinicie o Chromium.",
                  "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck's tray menu), "
                  "then restart Chromium.")},
        {Reading::contentUnavailable(), {QStringLiteral("Chromium")},
         expected("Acesso salvo. O navegador não está mostrando conteúdo legível; tentando de novo.",
                  "Access saved. The browser is not exposing readable content; retrying automatically.")},
    };
    for (const auto &[reading, hiding, status] : cases) {
        showPage(reading, hiding);
        runTask(center->pollNativePages());
        EXPECT_EQ(center->status(id), status);
        EXPECT_EQ(record(), before);
    }
}

TEST_F(ReadingTest, ReadingOnThisComputerAsksForPageReadingWhenItStartsOrResumes)
{
    const QUuid id = nativeWatcher();
    EXPECT_EQ(pageReadingAsked, 1);
    center->pause(id);
    runTask(center->settled());
    EXPECT_EQ(pageReadingAsked, 1);
    center->open(id);
    EXPECT_TRUE(spinUntil([&] { return pageReadingAsked == 2; }));
}

TEST_F(ReadingTest, TheHistoryKeepsTheNewestHundredEvents)
{
    nativeWatcher();
    readText(QString());
    for (int i = 1; i <= 101; ++i)
        readText(QStringLiteral("ship ").repeated(i));
    ASSERT_EQ(center->history().size(), 100);
    EXPECT_EQ(center->history().first().date, clock.now());
    EXPECT_EQ(record().matches, 101);
}

TEST_F(ReadingTest, AReadThatEndsAfterTheWatcherWasPausedIsDropped)
{
    const QUuid id = nativeWatcher();
    readText(QStringLiteral("ship"));
    holdReads = true;
    showPage(Reading::ofText(QStringLiteral("ship ship ship")));
    entered.acquire(entered.available());
    QCoro::Task<void> poll = center->pollNativePages();
    ASSERT_TRUE(entered.tryAcquire(1, 5000));
    // A second poll meanwhile does not read the same watcher twice.
    runTask(center->pollNativePages());
    center->pause(id);
    proceed.release();
    runTask(std::move(poll));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(record().counts.value(QStringLiteral("native-page")), 1);
    EXPECT_EQ(readUrls.size(), 3);
}

TEST_F(ReadingTest, TheUpkeepExpiresTicketsAndNamesWatchersThatWaitForTheCompanion)
{
    // Waiting for approval: the approval was opened and the companion never answered.
    observeHere = false;
    const std::optional<QUuid> pending = runTask(center->authorize(PrivateChatRequest{address, QStringLiteral("alpha"), QStringLiteral("#AABBCC"), {}, {}, {}}));
    ASSERT_TRUE(pending);
    center->openBrowserCompanion(*pending);
    ASSERT_EQ(center->tickets().size(), 1);
    const QString unavailable = expected("Conexão com o navegador indisponível. O monitor ainda não começou.",
                                         "Browser connection unavailable. Monitoring has not started.");
    clock.advance(35);
    EXPECT_NE(center->status(*pending), unavailable);
    clock.advance(1);
    runTask(center->freshnessCycle());
    EXPECT_EQ(center->status(*pending), unavailable);

    // The ticket's expiry equals now: it expires in this cycle.
    clock.advance(PrivateChatCenter::ticketLifetime - 36);
    runTask(center->freshnessCycle());
    EXPECT_TRUE(center->tickets().isEmpty());
    EXPECT_EQ(center->status(*pending), expected("A autorização expirou. Conecte de novo quando quiser.",
                                                 "Authorization expired. Connect again when ready."));
}

TEST_F(ReadingTest, ACompanionWatcherThatNeverReceivedAReadingSaysSoAtOnce)
{
    const std::optional<QString> origin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop");
    runTask(center->handle(BrowserBridgeRequest{QStringLiteral("POST"), QStringLiteral("/presence"), origin, {}}));
    for (const bool background : {false, true}) {
        // The companion is present and approves: the watcher is fed by the browser.
        const std::optional<QUuid> id = runTask(center->authorize(
            PrivateChatRequest{address, background ? QStringLiteral("gamma") : QStringLiteral("beta"), QStringLiteral("#AABBCC"), {}, {}, {}}));
        ASSERT_TRUE(id);
        QString ticket;
        for (auto it = center->tickets().cbegin(); it != center->tickets().cend(); ++it)
            ticket = it->record == *id ? it.key() : ticket;
        const QByteArray body = background ? QByteArray(R"({"background":true})") : QByteArray();
        ASSERT_EQ(runTask(center->handle(BrowserBridgeRequest{QStringLiteral("POST"), QStringLiteral("/authorize/") + ticket, origin, body})).status, 200);

        runTask(center->freshnessCycle());
        EXPECT_EQ(center->status(*id), background ? expected("Aguardando leituras em segundo plano. Mantenha o navegador e o Tollbeck "
                                                             "abertos; veja se a sessão pede login.",
                                                             "Waiting for background readings. Keep the browser and Tollbeck running; "
                                                             "check whether the session needs login.")
                                                  : expected("Sem leituras. Abra a aba autorizada no navegador.",
                                                             "Not receiving readings. Open the approved tab in your browser."));
    }
}
