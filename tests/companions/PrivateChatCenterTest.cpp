#include "companions/PrivateChatCenter.h"

#include "platform/Clock.h"
#include "support/Coro.h"
#include "support/Language.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <thread>

// The test program runs with HKW_PRIVATE_CHAT_HOSTS="chat.example.test talk.example.test".
namespace {

const QString extension = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const QString address = QStringLiteral("https://chat.example.test/c/abc-123");

PrivateChatRequest watched(const QString &word = QStringLiteral("deploy"), const QString &color = QStringLiteral("#AABBCC"))
{
    return PrivateChatRequest{address, word, color, std::nullopt, std::nullopt, std::nullopt};
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// A centre with an in-memory protected store, a manual clock, a real bridge on a free port, and a
// browser that records what it is asked to open.
class CenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(folder.filePath(QStringLiteral("source")));
        QFile manifest(folder.filePath(QStringLiteral("source/manifest.json")));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("{}");
        manifest.close();
        make();
    }

    void make()
    {
        center.reset();
        storageThread.setMaxThreadCount(1);
        PrivateChatCenter::Dependencies deps;
        deps.clock = &clock;
        deps.read = [this](const QString &key) {
            if (unavailable)
                return PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::unavailable, {}};
            if (!store.contains(key))
                return PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::missing, {}};
            return PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::value, store.value(key)};
        };
        deps.write = [this](const std::optional<QString> &value, const QString &key) {
            ++writes;
            // A slow store: the write waits until the test lets it go (at most 5 s).
            for (int i = 0; i < 500 && holdWrites; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (refuseWrites || writes == refuseWrite)
                return false;
            if (value)
                store.insert(key, *value);
            else
                store.remove(key);
            return true;
        };
        deps.storageThread = &storageThread;
        deps.bridge = std::make_unique<BrowserBridge>(BrowserBridge::Identity{bridgePort ? bridgePort : freePort(), extension});
        deps.openAddress = [this](const QUrl &url) {
            opened.append(url);
            return browserOpens;
        };
        deps.confirmObserveHere = [this](const PrivateChatRequest &) {
            ++questions;
            if (whileAsked)
                whileAsked();
            return answerYes;
        };
        deps.companionSource = folder.filePath(QStringLiteral("source"));
        deps.companionDestination = folder.filePath(QStringLiteral("data/BrowserCompanion"));
        center = std::make_unique<PrivateChatCenter>(std::move(deps));
        QObject::connect(center.get(), &PrivateChatsService::alerted,
                         [this](const PrivateChatRequest &request, int count) { alerts.append({request.word, count}); });
        QObject::connect(center.get(), &PrivateChatsService::activationTested,
                         [this](const PrivateChatRequest &request) { announced.append(request.word); });
    }
    void TearDown() override
    {
        // A save still on the storage thread writes into this fixture: it ends before the fixture does.
        holdWrites = false;
        center.reset();
        storageThread.waitForDone();
    }

    BrowserBridgeReply call(const QString &method, const QString &path, const QByteArray &body = {})
    {
        return runTask(center->handle(BrowserBridgeRequest{method, path, QStringLiteral("chrome-extension://") + extension, body}));
    }
    // Selects the account and waits for its document to be read.
    void select(const QString &account)
    {
        center->selectAccount(account);
        settle();
    }
    // Waits for every change asked for so far to be saved or undone.
    void settle() { runTask(center->settled()); }
    std::optional<QUuid> authorize(const PrivateChatRequest &request) { return runTask(center->authorize(request)); }
    Json replyJson(const BrowserBridgeReply &reply) { return json::parse(reply.body); }
    QString errorOf(const BrowserBridgeReply &reply) { return QString::fromStdString(replyJson(reply).value("error", std::string())); }

    // A loaded account with one watcher waiting for approval; the companion is present.
    QUuid watcherAwaitingApproval()
    {
        select(QStringLiteral("u1"));
        EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/presence")).status, 200);
        const std::optional<QUuid> id = authorize(watched());
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }
    QString ticketOf(const QUuid &id)
    {
        for (auto it = center->tickets().cbegin(); it != center->tickets().cend(); ++it)
            if (it->record == id)
                return it.key();
        return {};
    }
    // Approves the watcher's ticket; the token.
    QString approve(const QUuid &id, const QByteArray &body = {})
    {
        const BrowserBridgeReply reply = call(QStringLiteral("POST"), QStringLiteral("/authorize/") + ticketOf(id), body);
        EXPECT_EQ(reply.status, 200);
        return QString::fromStdString(replyJson(reply).value("token", std::string()));
    }
    static QByteArray readingBody(qint64 count, const QString &word = QStringLiteral("deploy"))
    {
        const Json body{{"url", address.toStdString()}, {"counts", Json::array({Json::array({word.toStdString(), count})})}, {"baseline", false}};
        return json::dump(body);
    }
    BrowserBridgeReply read(const QString &token, qint64 count, const QString &word = QStringLiteral("deploy"))
    {
        return call(QStringLiteral("POST"), QStringLiteral("/readings/") + token, readingBody(count, word));
    }
    // One request to the centre's bridge over a socket, as the companion sends it: the status and body
    // it was answered (0 for none).
    std::pair<int, QByteArray> overBridge(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(center->bridge()->port()));
        if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return {0, {}};
        socket.write(method + " " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(center->bridge()->port())
                     + "\r\nOrigin: chrome-extension://" + extension.toUtf8()
                     + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket.flush();
        QByteArray received;
        spinUntil([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 15000);
        received += socket.readAll();
        if (!received.startsWith("HTTP/1.1 "))
            return {0, {}};
        return {received.mid(9, 3).toInt(), received.mid(received.indexOf("\r\n\r\n") + 4)};
    }
    const PrivateChatRecord &record() { return center->storedRecords().first(); }

    ManualClock clock;
    int bridgePort = 0;
    QTemporaryDir folder;
    // The store is read and written on this thread, as the program's own protected store is on its worker.
    QThreadPool storageThread;
    QHash<QString, QString> store;
    bool unavailable = false;
    std::atomic<bool> refuseWrites = false;
    std::atomic<bool> holdWrites = false;
    // The one write (counted from 1) that is refused.
    std::atomic<int> refuseWrite = 0;
    std::atomic<int> writes = 0;
    QList<QUrl> opened;
    bool browserOpens = true;
    int questions = 0;
    bool answerYes = false;
    std::function<void()> whileAsked; // runs while the question is open
    QList<std::pair<QString, int>> alerts;
    QStringList announced;
    std::unique_ptr<PrivateChatCenter> center;
};

} // namespace

TEST_F(CenterTest, ApprovalReadingsAndAlertsFollowTheCompanionsRoad)
{
    const QUuid id = watcherAwaitingApproval();
    ASSERT_EQ(center->tickets().size(), 1);
    const QString ticket = ticketOf(id);
    EXPECT_EQ(ticket.size(), 36);
    EXPECT_EQ(ticket, ticket.toLower());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), QStringLiteral("http://localhost:%1/connect#").arg(center->bridge()->port()) + ticket);
    EXPECT_EQ(center->status(id), expected("Aguardando sua aprovação no navegador", "Waiting for your approval in the browser"));

    const BrowserBridgeReply asked = call(QStringLiteral("GET"), QStringLiteral("/request/") + ticket);
    EXPECT_EQ(replyJson(asked), (Json{{"url", address.toStdString()}, {"word", "deploy"}, {"color", "#AABBCC"}, {"background", true}}));

    // The wrong method on a ticket is not found and leaves the ticket usable.
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/authorize/") + ticket).status, 404);
    const QString token = approve(id, R"({"background":"yes"})");
    EXPECT_EQ(token.size(), 72);
    EXPECT_EQ(record().browserToken, token);
    EXPECT_EQ(record().browserBackground, false);
    EXPECT_TRUE(record().active);
    EXPECT_TRUE(center->tickets().isEmpty());
    EXPECT_EQ(errorOf(call(QStringLiteral("POST"), QStringLiteral("/authorize/") + ticket)),
              QStringLiteral("Authorization expired. Return to Tollbeck."));
    // A used or unknown ticket is expired whatever the method it comes with.
    for (const auto &[method, path] : {std::pair{"GET", "/authorize/"}, {"POST", "/request/"}, {"GET", "/cancel/"}}) {
        for (const QString &used : {ticket, QStringLiteral("no-such-ticket")}) {
            const BrowserBridgeReply reply = call(QString::fromLatin1(method), QString::fromLatin1(path) + used);
            EXPECT_EQ(reply.status, 403) << method << " " << path;
            EXPECT_EQ(errorOf(reply), QStringLiteral("Authorization expired. Return to Tollbeck.")) << method << " " << path;
        }
    }
    EXPECT_EQ(replyJson(call(QStringLiteral("GET"), QStringLiteral("/bindings/") + token)), (Json{{"background", false}}));

    // The first reading sets the base and announces the watcher; rises above it alert.
    EXPECT_EQ(read(token, 2).status, 200);
    EXPECT_EQ(announced, QStringList{QStringLiteral("deploy")});
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(read(token, 3).status, 200);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), std::make_pair(QStringLiteral("deploy"), 1));
    ASSERT_EQ(center->history().size(), 1);
    EXPECT_EQ(center->history().first().count, 1);
    EXPECT_EQ(center->status(id), expected("Observando no navegador · verificado agora", "Observing in browser · checked just now"));

    // The same reading again saves nothing and alerts nothing.
    const int writesBefore = writes;
    EXPECT_EQ(read(token, 3).status, 200);
    EXPECT_EQ(writes, writesBefore);
    EXPECT_EQ(alerts.size(), 1);

    // What was saved comes back after a restart.
    make();
    select(QStringLiteral("u1"));
    ASSERT_EQ(center->storedRecords().size(), 1);
    EXPECT_EQ(record().matches, 1);
    EXPECT_EQ(record().counts.value(QStringLiteral("deploy")), 3);
    EXPECT_EQ(center->history().size(), 1);
    EXPECT_TRUE(record().active);

    // A paused watcher's token is refused.
    center->pause(id);
    settle();
    EXPECT_EQ(errorOf(read(token, 9)), QStringLiteral("Authorization revoked"));
    EXPECT_EQ(center->status(id), expected("Pausado", "Paused"));
}

TEST_F(CenterTest, ReadingsCountOnlyTheWatchersOwnWord)
{
    const QUuid id = watcherAwaitingApproval();
    const QString token = approve(id);
    read(token, 1);
    const Json body{{"url", address.toStdString()},
                    {"counts", Json::array({Json::array({"deploy", 1}), Json::array({"other", 40})})},
                    {"baseline", false}};
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/readings/") + token, json::dump(body)).status, 200);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(record().matches, 0);
    EXPECT_FALSE(record().counts.contains(QStringLiteral("other")));

    // A reading that names none of its words only says the watcher is waiting, and sets no base.
    const QUuid second = *authorize(watched(QStringLiteral("ship")));
    const QString secondToken = approve(second);
    const Json others{{"url", address.toStdString()}, {"counts", Json::array({Json::array({"deploy", 4})})}, {"baseline", false}};
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/readings/") + secondToken, json::dump(others)).status, 200);
    EXPECT_EQ(center->status(second),
              expected("Aguardando respostas legíveis na aba aprovada", "Waiting for readable replies in the approved tab"));
    EXPECT_FALSE(center->storedRecords().at(1).browserBaselineEstablished.value_or(false));
}

TEST_F(CenterTest, RefusesMalformedReadingsBeforeChangingAnything)
{
    const QUuid id = watcherAwaitingApproval();
    const QString token = approve(id);
    const std::string url = address.toStdString();
    const auto counts = [](Json entry) { return Json::array({std::move(entry)}); };
    struct Case
    {
        const char *name;
        QByteArray body;
        QString error;
    };
    const QString observation = QStringLiteral("Invalid observation");
    const QString count = QStringLiteral("Invalid count");
    Json many = Json::array();
    for (int i = 0; i < 501; ++i)
        many.push_back(Json::array({"w" + std::to_string(i), 1}));
    const Case cases[] = {
        {"not JSON", "{", observation},
        {"not an object", "[]", observation},
        {"url with a trailing slash", json::dump(Json{{"url", url + "/"}, {"counts", Json::array()}, {"baseline", true}}), observation},
        {"counts not arrays", json::dump(Json{{"url", url}, {"counts", Json::array({1})}, {"baseline", true}}), observation},
        {"501 entries", json::dump(Json{{"url", url}, {"counts", many}, {"baseline", true}}), observation},
        {"no baseline", json::dump(Json{{"url", url}, {"counts", Json::array()}}), observation},
        {"three elements", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"deploy", 1, 2}))}, {"baseline", true}}), count},
        {"Boolean count", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"deploy", true}))}, {"baseline", true}}), count},
        {"fraction", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"deploy", 2.5}))}, {"baseline", true}}), count},
        {"negative", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"deploy", -1}))}, {"baseline", true}}), count},
        {"too many", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"deploy", 1000001}))}, {"baseline", true}}), count},
        {"empty word", json::dump(Json{{"url", url}, {"counts", counts(Json::array({"", 1}))}, {"baseline", true}}), count},
        {"201 characters",
         json::dump(Json{{"url", url}, {"counts", counts(Json::array({std::string(201, 'w'), 1}))}, {"baseline", true}}), count},
        {"repeated word",
         json::dump(Json{{"url", url}, {"counts", Json::array({Json::array({"a", 1}), Json::array({"a", 2})})}, {"baseline", true}}),
         count},
    };
    for (const Case &c : cases) {
        const BrowserBridgeReply reply = call(QStringLiteral("POST"), QStringLiteral("/readings/") + token, c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(errorOf(reply), c.error) << c.name;
    }
    EXPECT_TRUE(record().counts.isEmpty());
    EXPECT_FALSE(record().browserBaselineEstablished.value_or(false));

    // The limits themselves are accepted: 3.0 as 3, and a million.
    const Json edge{{"url", url}, {"counts", Json::array({Json::array({"deploy", 3.0}), Json::array({"x", 1000000})})}, {"baseline", false}};
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/readings/") + token, json::dump(edge)).status, 200);
    EXPECT_EQ(record().counts.value(QStringLiteral("deploy")), 3);
}

TEST_F(CenterTest, RoutesAnswerWaitingUntilTheAccountIsLoaded)
{
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/presence")).status, 200);
    EXPECT_EQ(errorOf(call(QStringLiteral("GET"), QStringLiteral("/presence"))), QStringLiteral("Waiting for saved account access"));
    select(QStringLiteral("u1"));
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/presence")).status, 404);
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/a/b/c")).status, 404);
    EXPECT_EQ(errorOf(call(QStringLiteral("GET"), QStringLiteral("/bindings/nothing"))), QStringLiteral("Authorization revoked"));
    EXPECT_EQ(errorOf(call(QStringLiteral("GET"), QStringLiteral("/request/nothing"))),
              QStringLiteral("Authorization expired. Return to Tollbeck."));
}

TEST_F(CenterTest, TicketsExpireAndAreIssuedAtMostEveryTenSeconds)
{
    const QUuid id = watcherAwaitingApproval();
    const QString first = ticketOf(id);
    // Delivered and still valid: opening again says so and issues nothing.
    center->open(id);
    settle();
    EXPECT_EQ(ticketOf(id), first);
    EXPECT_EQ(center->status(id), expected("A aprovação já está aberta no seu navegador.", "Approval is already open in your browser."));

    clock.advance(PrivateChatCenter::ticketLifetime);
    EXPECT_EQ(errorOf(call(QStringLiteral("GET"), QStringLiteral("/request/") + first)),
              QStringLiteral("Authorization expired. Return to Tollbeck."));
    // The companion went quiet: a new ticket waits undelivered until it reports again.
    center->openBrowserCompanion(id);
    const QString second = ticketOf(id);
    EXPECT_NE(second, first);
    EXPECT_EQ(center->tickets().size(), 1);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(center->status(id), expected("Verificando a conexão com o navegador…", "Checking browser connection…"));
    call(QStringLiteral("POST"), QStringLiteral("/presence"));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.last().toString().endsWith(QStringLiteral("#") + second));

    // Cancelled: the next opening issues a new ticket at once.
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/cancel/") + second).status, 200);
    EXPECT_EQ(center->status(id), expected("Conexão cancelada", "Connection cancelled"));
    center->open(id);
    settle();
    EXPECT_EQ(center->tickets().size(), 1);
    EXPECT_EQ(opened.size(), 3);

    // A browser that refuses the address leaves the ticket to be retried.
    browserOpens = false;
    call(QStringLiteral("POST"), QStringLiteral("/cancel/") + ticketOf(id));
    center->open(id);
    settle();
    EXPECT_EQ(center->status(id), expected("Não consegui abrir a aprovação no navegador. Tente conectar de novo.",
                                           "Could not open browser approval. Try connecting again."));
    browserOpens = true;
    call(QStringLiteral("POST"), QStringLiteral("/presence"));
    EXPECT_EQ(center->status(id), expected("Aguardando sua aprovação no navegador", "Waiting for your approval in the browser"));
}

TEST_F(CenterTest, WithoutTheCompanionTheUserIsAskedToReadOnThisComputer)
{
    select(QStringLiteral("u1"));
    const std::optional<QUuid> id = authorize(watched());
    ASSERT_TRUE(id);
    EXPECT_TRUE(spinUntil([&] { return questions == 1; }));
    EXPECT_FALSE(record().active);
    EXPECT_FALSE(center->status(*id));

    answerYes = true;
    center->open(*id);
    ASSERT_TRUE(spinUntil([&] { return questions == 2; }));
    settle();
    EXPECT_EQ(record().nativeObservation, true);
    EXPECT_TRUE(record().active);
    // The same request again reuses the watcher.
    EXPECT_EQ(authorize(watched()), id);
    EXPECT_EQ(center->storedRecords().size(), 1);
}

TEST_F(CenterTest, TheQuestionToReadOnThisComputerLeavesTheCompanionsRequestsAnswered)
{
    const QUuid first = watcherAwaitingApproval();
    const QString token = approve(first);
    EXPECT_EQ(read(token, 1).status, 200);
    center->bridge()->setDeadlineMs(2000);
    // The companion has been silent for a while: a new watcher asks to read on this computer.
    clock.advance(46);
    QList<std::pair<int, QByteArray>> answered;
    whileAsked = [&] {
        answered << overBridge("POST", QStringLiteral("/presence"))
                 << overBridge("POST", QStringLiteral("/readings/") + token, readingBody(2));
    };
    ASSERT_TRUE(authorize(watched(QStringLiteral("release"))));
    ASSERT_TRUE(spinUntil([&] { return questions == 1 && answered.size() == 2; }, 10000));
    EXPECT_EQ(answered[0].first, 200);
    EXPECT_EQ(answered[1].first, 200) << answered[1].second.toStdString();
    EXPECT_EQ(alerts, (QList<std::pair<QString, int>>{{QStringLiteral("deploy"), 1}}));
}

TEST_F(CenterTest, AnApprovalWhoseSaveOutlastsTheBridgesDeadlineIsNotKept)
{
    const QUuid id = watcherAwaitingApproval();
    const QString ticket = ticketOf(id);
    center->bridge()->setDeadlineMs(500);
    holdWrites = true;
    const auto [status, body] = overBridge("POST", QStringLiteral("/authorize/") + ticket, "{}");
    EXPECT_EQ(status, 503) << body.toStdString();
    EXPECT_FALSE(body.contains("token"));
    holdWrites = false;
    settle();
    // The companion never got a token: none is kept, in memory or in the store, and the ticket still works.
    EXPECT_FALSE(record().browserToken);
    EXPECT_FALSE(record().active);
    EXPECT_FALSE(store.value(PrivateChatSavedState::key(QStringLiteral("u1"))).contains(QStringLiteral("browserToken")));
    EXPECT_EQ(ticketOf(id), ticket);
    center->bridge()->setDeadlineMs(5000);
    const auto [again, token] = overBridge("POST", QStringLiteral("/authorize/") + ticket, "{}");
    EXPECT_EQ(again, 200) << token.toStdString();
    EXPECT_TRUE(record().browserToken);
}

TEST_F(CenterTest, ABridgeWhosePortIsTakenIsShownAsTheCompanionUnavailable)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    bridgePort = taken.serverPort();
    make();
    EXPECT_FALSE(center->bridgeReady());
    select(QStringLiteral("u1"));
    const std::optional<QUuid> id = authorize(watched());
    ASSERT_TRUE(id);
    EXPECT_TRUE(spinUntil([&] { return questions == 1; }));
    const QString unavailable = expected("A conexão com o navegador não iniciou. Reabra o Tollbeck e tente de novo.",
                                         "Browser connection could not start. Restart Tollbeck and try again.");
    EXPECT_EQ(center->status(*id), unavailable);
    center->openBrowserCompanion(*id);
    EXPECT_TRUE(center->tickets().isEmpty());
    EXPECT_EQ(center->status(*id), unavailable);
}

TEST_F(CenterTest, LoadingKeepsTenSupportedWatchersAndTheFirstHundredEvents)
{
    PrivateChatSavedState state;
    for (int i = 0; i < 12; ++i) {
        PrivateChatRecord record;
        record.id = QUuid::createUuid();
        record.request = watched(QStringLiteral("w%1").arg(i));
        record.active = true;
        if (i == 0)
            record.request.url = QStringLiteral("http://chat.example.test/c/a");
        if (i == 1)
            record.browserToken = QStringLiteral("T");
        state.records.append(record);
    }
    for (int i = 0; i < 150; ++i)
        state.history.append(PrivateChatEvent{QUuid::createUuid(), QStringLiteral("w"), 1, 1000.0 + i});
    store.insert(QStringLiteral("private-state:u1"), QString::fromUtf8(json::dump(toJson(state))));

    select(QStringLiteral("u1"));
    ASSERT_EQ(center->storedRecords().size(), 10);
    EXPECT_EQ(center->storedRecords().first().request.word, QStringLiteral("w1"));
    EXPECT_EQ(center->history().size(), 100);
    EXPECT_EQ(center->history().first().date, 1000.0);
    EXPECT_TRUE(center->storedRecords().at(0).active);
    EXPECT_FALSE(center->storedRecords().at(1).active);
    EXPECT_EQ(center->status(center->storedRecords().at(1).id),
              expected("Precisa de autorização no navegador", "Needs browser authorization"));
    EXPECT_EQ(writes, 0);
}

TEST_F(CenterTest, LoadFailuresKeepTheStoredDataAndSaveFailuresRollBack)
{
    store.insert(QStringLiteral("private-state:u1"), QStringLiteral("{not json"));
    select(QStringLiteral("u1"));
    EXPECT_EQ(center->storageError(), expected("Não consegui ler os monitores salvos. Seus dados foram preservados.",
                                               "Saved listeners could not be read. Your saved data has been preserved."));
    EXPECT_FALSE(authorize(watched()));
    EXPECT_EQ(store.value(QStringLiteral("private-state:u1")), QStringLiteral("{not json"));
    EXPECT_EQ(writes, 0);

    // Older keys are carried over into the current one.
    store.clear();
    PrivateChatEvent event{QUuid::createUuid(), QStringLiteral("w"), 2, 1000.0};
    store.insert(QStringLiteral("private-history:u2"), QString::fromUtf8(json::dump(Json::array({toJson(event)}))));
    select(QStringLiteral("u2"));
    EXPECT_FALSE(center->storageError());
    EXPECT_TRUE(store.contains(QStringLiteral("private-state:u2")));
    EXPECT_TRUE(store.contains(QStringLiteral("private-history:u2")));

    // A reading that would alert but cannot be saved changes nothing.
    const QUuid id = watcherAwaitingApproval();
    const QString token = approve(id);
    read(token, 1);
    refuseWrites = true;
    const BrowserBridgeReply reply = read(token, 5);
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(errorOf(reply), QStringLiteral("Could not save reading"));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(record().counts.value(QStringLiteral("deploy")), 1);
    EXPECT_EQ(center->history().size(), 0);
    EXPECT_EQ(center->storageError(), expected("Não consegui salvar os monitores. Permita o acesso aos dados salvos para continuar.",
                                               "Could not save listeners. Allow access to saved data to continue."));
    center->pause(id);
    settle();
    EXPECT_TRUE(record().active);
    EXPECT_EQ(center->status(id), expected("Não consegui salvar a pausa. Feche a aba observada para parar as leituras.",
                                           "Could not save pause. Close the observed tab to stop readings."));
}

TEST_F(CenterTest, TheWindowKeepsRunningWhileASaveIsPending)
{
    const QUuid id = watcherAwaitingApproval();
    const QString token = approve(id);
    const int writesBefore = writes;
    holdWrites = true;
    center->pause(id);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(spinUntil([&] { return ticked && writes == writesBefore + 1; }));
    // The write has begun and not ended: the pause is not reported yet, and the companion's request that
    // comes meanwhile waits for it rather than reading a half-made change.
    EXPECT_NE(center->status(id), expected("Pausado", "Paused"));
    auto reading = center->handle(BrowserBridgeRequest{QStringLiteral("GET"), QStringLiteral("/bindings/") + token,
                                                       QStringLiteral("chrome-extension://") + extension, {}});
    holdWrites = false;
    EXPECT_EQ(errorOf(runTask(std::move(reading))), QStringLiteral("Authorization revoked"));
    EXPECT_EQ(center->status(id), expected("Pausado", "Paused"));
    EXPECT_FALSE(record().active);
}

TEST_F(CenterTest, ChangesAskedForDuringASaveRunInTurnAndAFailedOneUndoesOnlyItself)
{
    const QUuid id = watcherAwaitingApproval();
    approve(id);
    const auto stored = [&] {
        return json::decode<PrivateChatSavedState>(json::parse(store.value(QStringLiteral("private-state:u1")).toUtf8()));
    };
    // Three changes asked for while the first write is held. The first is refused; the second then
    // finds the storage error and does nothing; the conversation (which saves regardless) is kept.
    holdWrites = true;
    refuseWrite = writes + 1;
    center->setAlertDuration(id, 1000);
    center->setAlertDuration(id, 2000);
    auto kept = center->saveConversation({PrivateChatsService::Message{true, QStringLiteral("hi"), std::nullopt}}, id);
    holdWrites = false;
    EXPECT_TRUE(runTask(std::move(kept)));
    EXPECT_EQ(record().request.durationMs, std::nullopt);
    ASSERT_TRUE(record().conversation);
    EXPECT_EQ(record().conversation->size(), 1);
    EXPECT_EQ(stored().records, center->storedRecords());

    // With the refusal last, only the last change goes back.
    holdWrites = true;
    refuseWrite = writes + 2;
    center->pause(id);
    auto emptied = center->saveConversation({}, id);
    holdWrites = false;
    EXPECT_FALSE(runTask(std::move(emptied)));
    EXPECT_FALSE(record().active);
    EXPECT_EQ(record().conversation->size(), 1);
    EXPECT_EQ(stored().records, center->storedRecords());
}

TEST_F(CenterTest, ASaveThatEndsAfterAnotherAccountIsSelectedLeavesThatAccountAlone)
{
    const QUuid id = watcherAwaitingApproval();
    approve(id);
    holdWrites = true;
    refuseWrite = writes + 1;
    center->pause(id);
    ASSERT_TRUE(spinUntil([&] { return writes == refuseWrite; }));
    center->selectAccount(QStringLiteral("u2"));
    holdWrites = false;
    settle();
    // The refused pause of u1 neither puts u1's watcher into u2's list nor writes its failure there.
    EXPECT_EQ(center->account(), QStringLiteral("u2"));
    EXPECT_TRUE(center->storedRecords().isEmpty());
    EXPECT_FALSE(center->status(id));
    EXPECT_FALSE(center->storageError());
    EXPECT_TRUE(center->storageReady());
}

TEST_F(CenterTest, InstallsTheCompanionFolderAndKeepsThePreviousOneWhenTheSourceIsBroken)
{
    const QString installed = folder.filePath(QStringLiteral("data/BrowserCompanion/manifest.json"));
    const QDir data(folder.filePath(QStringLiteral("data")));
    const auto onlyTheCompanion = [&] {
        return data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) == QStringList{QStringLiteral("BrowserCompanion")};
    };
    // The centre installs it on a worker thread at its start.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(installed) && onlyTheCompanion(); }));
    QFile changed(folder.filePath(QStringLiteral("source/manifest.json")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write("{\"v\":2}");
    changed.close();
    make();
    const auto installedText = [&] {
        QFile reread(installed);
        return reread.open(QIODevice::ReadOnly) ? reread.readAll() : QByteArray();
    };
    ASSERT_TRUE(spinUntil([&] { return installedText() == QByteArray("{\"v\":2}") && onlyTheCompanion(); }));

    QFile::remove(folder.filePath(QStringLiteral("source/manifest.json")));
    EXPECT_EQ(runTask(center->prepareCompanion()).index(), 1u);
    EXPECT_TRUE(QFile::exists(installed));
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("BrowserCompanion")});
}
