// The development server's state on disk: what a run made is there at the next start, the file is this
// user's only, holds no key value or session contents, and a file it cannot read is set aside untouched.

#include "ApiTestSupport.h"
#include "Coro.h"
#include "DevServer.h"
#include "DevServerStateFile.h"
#include "RunTask.h"
#include "SignInRoutes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One run of the development server as the program runs it, its state kept in `path`.
struct ServerRun
{
    explicit ServerRun(const QString &path)
        : file(path)
    {
        loaded = file.load(dev, &signIn);
        file.keepSaving(dev, &signIn);
    }
    StubServer server;
    DevServer dev{&server};
    SignInRoutes signIn{&server};
    DevServerStateFile file;
    DevServerStateFile::Loaded loaded;
    std::unique_ptr<ApiClient> client = clientOf(server);
};

unsigned modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DevServerState, WhatARunMadeIsThereAtTheNextStart)
{
    MemoryDefaultsScope defaults;
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("state/tollbeck-devserver/state.json"));
    QString watcher;
    QString device;
    QString refresh;
    {
        ServerRun first(path);
        EXPECT_EQ(first.loaded.outcome, DevServerStateFile::Outcome::fresh);
        const IntentReply reply = runTask(first.client->interpret(QStringLiteral("me avise a cada venda no Stripe"), ModelTier::fast, {}, {}));
        ASSERT_TRUE(reply.as<IntentReply::Listener>());
        watcher = runTask(first.client->createListener(reply.as<IntentReply::Listener>()->intent, std::nullopt,
                                                       {{ConversationTurn::Speaker::person, QStringLiteral("vendas"), QStringLiteral("e1")}}))
                      .id;
        device = runTask(first.client->createDeviceWatcher(QStringLiteral("Pix"), Json{{"host", "banco.com"}, {"color", "#16A34A"}},
                                                           DeviceWatcherDelivery{}, true, {}))
                     .id;
        runTask(first.client->setSurfacePreference({device, SoundKey::cash, true, std::nullopt, std::nullopt}));
        runTask(first.client->setSecret(QStringLiteral("ACME_KEY"), QStringLiteral("sk_live_0123456789"), QStringLiteral("https://api.acme.com")));
        runTask(first.client->savePageSession(watcher, {PageSessionCookie{QStringLiteral("sid"), QStringLiteral("cookie-value-42"),
                                                                          QStringLiteral("shop.example"), QStringLiteral("/")}},
                                              std::nullopt, {}, {}));
        first.dev.pushTestAlert(QStringLiteral("Olá"));
        refresh = first.signIn.issueRefreshToken(QStringLiteral("ana@example.com"));
    }

    // This user's only, and neither the key's value, the page's cookie nor the session's token is written.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(modeOf(path + QStringLiteral(".log")), 0600);
    const QByteArray written = contents(path) + contents(path + QStringLiteral(".log"));
    EXPECT_FALSE(written.contains("sk_live_0123456789"));
    EXPECT_FALSE(written.contains("cookie-value-42"));
    EXPECT_FALSE(written.contains(refresh.toUtf8()));

    ServerRun second(path);
    EXPECT_EQ(second.loaded.outcome, DevServerStateFile::Outcome::loaded) << second.loaded.message.toStdString();
    QStringList ids;
    for (const Monitor &monitor : runTask(second.client->monitors()))
        ids.append(monitor.rule.id);
    EXPECT_TRUE(ids.contains(watcher) && ids.contains(device)) << ids.join(u',').toStdString();
    EXPECT_EQ(runTask(second.client->conversation(watcher)).size(), 1);
    EXPECT_EQ(runTask(second.client->surfacePreferences()).size(), 1);
    EXPECT_EQ(runTask(second.client->secrets()).size(), 1);
    ASSERT_EQ(runTask(second.client->alertHistory()).size(), 1);
    EXPECT_EQ(runTask(second.client->alertHistory()).first().body, QStringLiteral("Olá"));
    EXPECT_EQ(second.dev.state()["pageSessions"][watcher.toStdString()]["cookies"], 1);
    // The session handed out before the restart still refreshes, once.
    auto refreshed = [&second](const QString &token) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(second.server.url().toString() + QStringLiteral("/v1/auth/desktop/refresh")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, QByteArray::fromStdString(Json{{"refreshToken", token.toStdString()}}.dump()));
        spinUntil([reply] { return reply->isFinished(); }, 5000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    EXPECT_EQ(refreshed(refresh), 200);
    EXPECT_EQ(refreshed(refresh), 401);

    // A removed watcher stays removed.
    runTask(second.client->deleteListener(watcher));
    ServerRun third(path);
    for (const Monitor &monitor : runTask(third.client->monitors()))
        EXPECT_NE(monitor.rule.id, watcher);
}

// A state document of this server, with `server` in place of the watchers' part and `generation`
// naming the log that follows it.
QByteArray documentWith(const QByteArray &server, const QByteArray &generation = "g1")
{
    return R"({"version": 1, "generation": ")" + generation + R"(", "server": )" + server + R"(, "signIn": {"refreshTokens": {}}})";
}

QByteArray serverPart(const QByteArray &monitors = "[]", const QByteArray &history = "[]", const QByteArray &hooks = "{}")
{
    return R"({"monitors": )" + monitors + R"(, "history": )" + history + R"(, "devices": [], "secrets": [],
               "connections": [], "pageSessions": {}, "hooks": )" + hooks + R"(, "conversations": {}, "surfacePreferences": {}})";
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DevServerState, AFileItCannotReadIsSetAsideUntouchedAndTheServerStartsAfresh)
{
    MemoryDefaultsScope defaults;
    const QByteArray watcher = R"([{"rule": {"id": "r1", "name": "Hook", "delivery": {}}}])";
    const struct
    {
        const char *name;
        QByteArray bytes;
        QByteArray log; // beside it, when given
    } cases[] = {
        {"not JSON", "{\"version\": 1, \"server\": {"},
        {"another version", R"({"version": 7, "server": {}})"},
        {"a watcher without an identifier", documentWith(serverPart(R"([{"rule": {}}])"))},
        {"a watcher whose delivery is not an object", documentWith(serverPart(R"([{"rule": {"id": "r1", "delivery": "loud"}}])"))},
        {"a webhook whose watcher is a number", documentWith(serverPart(watcher, "[]", R"({"token": 42})"))},
        {"an alert without an identifier", documentWith(serverPart("[]", R"([{"title": "t", "body": "b"}])"))},
        {"sessions that are not a map",
         R"({"version": 1, "server": {"monitors": [], "history": [], "devices": [], "secrets": [],
             "connections": [], "pageSessions": {}, "hooks": {}, "conversations": {}, "surfacePreferences": {}},
             "signIn": {"refreshTokens": []}})"},
        {"lists nested 300,000 deep", documentWith(serverPart("[]", QByteArray(300000, '[') + QByteArray(300000, ']')))},
        {"a logged change of a shape it never writes", documentWith(serverPart(watcher)),
         "{\"generation\": \"g1\"}\n{\"server\": {\"put\": \"hooks\", \"key\": \"token\", \"value\": 42}}\n"
         "{\"server\": {\"add\": \"devices\", \"value\": {}}}\n"},
        {"a logged line that is not JSON", documentWith(serverPart(watcher)), "{\"generation\": \"g1\"}\n{\"server\": \n{\"server\": {}}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("state.json"));
        write(path, c.bytes);
        if (!c.log.isEmpty())
            write(path + QStringLiteral(".log"), c.log);
        ServerRun run(path);
        EXPECT_EQ(run.loaded.outcome, DevServerStateFile::Outcome::setAside);
        EXPECT_TRUE(run.loaded.message.contains(run.loaded.setAsidePath)) << run.loaded.message.toStdString();
        EXPECT_EQ(contents(run.loaded.setAsidePath), c.bytes);
        if (!c.log.isEmpty())
            EXPECT_EQ(contents(run.loaded.setAsidePath + QStringLiteral(".log")), c.log);
        // The canned watchers stand, whole: nothing of the unreadable file was taken.
        EXPECT_EQ(runTask(run.client->monitors()).size(), 2);
        // The next change is kept in a new state beside the one set aside.
        run.dev.pushTestAlert(QStringLiteral("again"));
        EXPECT_TRUE((contents(path) + contents(path + QStringLiteral(".log"))).contains("again"));
        EXPECT_EQ(contents(run.loaded.setAsidePath), c.bytes);
    }
}

// Every change only appends to the log, whatever the state's size; the next start reads the document
// and replays the log after it, and once the log outgrows the document it is folded into it.
TEST(DevServerState, AChangeIsAppendedToTheLogAndReplayedAtTheNextStart)
{
    MemoryDefaultsScope defaults;
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("state.json"));
    const QString log = path + QStringLiteral(".log");
    QString watcher;
    QByteArray document;
    {
        ServerRun first(path);
        document = contents(path);
        first.dev.pushTestAlert(QStringLiteral("one"));
        const IntentReply reply = runTask(first.client->interpret(QStringLiteral("me avise quando meu webhook receber um evento"), ModelTier::fast, {}, {}));
        ASSERT_TRUE(reply.as<IntentReply::Listener>());
        const CreatedListener created = runTask(first.client->createListener(reply.as<IntentReply::Listener>()->intent, std::nullopt, {}));
        watcher = created.id;
        runTask(first.client->setListenerActive(watcher, false));
        first.dev.pushTestAlert(QStringLiteral("two"));
        EXPECT_EQ(contents(path), document) << "the document is not written again for a change";
        EXPECT_TRUE(contents(log).contains("\"two\""));
    }
    // A change cut off in the middle of its line never happened; the rest is there.
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"server": {"add": "history", "value": {"id": "x", "ti)");
    }
    {
        ServerRun second(path);
        ASSERT_EQ(second.loaded.outcome, DevServerStateFile::Outcome::loaded) << second.loaded.message.toStdString();
        const QList<AlertHistoryItem> history = runTask(second.client->alertHistory());
        ASSERT_EQ(history.size(), 2);
        EXPECT_EQ(history.at(0).body, QStringLiteral("two"));
        EXPECT_EQ(history.at(1).body, QStringLiteral("one"));
        bool paused = false;
        for (const Monitor &monitor : runTask(second.client->monitors()))
            paused = paused || (monitor.rule.id == watcher && !monitor.rule.active);
        EXPECT_TRUE(paused);

        // Past the document's size (and the smallest fold), the log is folded into the document.
        const qint64 before = QFileInfo(path).size();
        for (int i = 0; QFileInfo(log).size() < DevServerStateFile::smallestFold / 2 && i < 100000; ++i)
            second.dev.pushTestAlert(QStringLiteral("alert %1").arg(i));
        EXPECT_EQ(QFileInfo(path).size(), before);
        for (int i = 0; QFileInfo(path).size() == before && i < 100000; ++i)
            second.dev.pushTestAlert(QStringLiteral("more %1").arg(i));
        EXPECT_GT(QFileInfo(path).size(), DevServerStateFile::smallestFold / 2);
        EXPECT_LT(QFileInfo(log).size(), 1000);
        second.dev.pushTestAlert(QStringLiteral("last"));
    }
    ServerRun third(path);
    ASSERT_EQ(third.loaded.outcome, DevServerStateFile::Outcome::loaded) << third.loaded.message.toStdString();
    EXPECT_EQ(runTask(third.client->alertHistory()).first().body, QStringLiteral("last"));

    // A log left from an earlier document holds nothing the document lacks: it is not replayed.
    write(log, "{\"generation\": \"another\"}\n{\"server\": {\"add\": \"history\", \"value\": {\"id\": \"old\", \"ruleId\": \"r\", "
               "\"title\": \"t\", \"body\": \"stale\", \"firedAt\": \"2026-12-18T10:00:00Z\"}}}\n");
    ServerRun fourth(path);
    ASSERT_EQ(fourth.loaded.outcome, DevServerStateFile::Outcome::loaded) << fourth.loaded.message.toStdString();
    for (const AlertHistoryItem &item : runTask(fourth.client->alertHistory()))
        EXPECT_NE(item.body, QStringLiteral("stale"));
}

// A stream opened with the last alert the device saw starts with the alerts sent since, here across a
// restart of the server: an alert sent before the device is back is announced, and only once.
TEST(DevServerState, AStreamOpenedAfterTheLastAlertSeenStartsWithTheAlertsSentSince)
{
    MemoryDefaultsScope defaults;
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("state.json"));
    QString seen;
    {
        ServerRun first(path);
        auto stream = runTask(first.client->alertStream(std::nullopt));
        ASSERT_TRUE(first.server.waitForStreams(1));
        first.dev.pushTestAlert(QStringLiteral("seen"));
        const auto event = runTask(stream->next());
        ASSERT_TRUE(event && event->alert);
        seen = event->alert->id;
    }
    ServerRun second(path);
    second.dev.pushTestAlert(QStringLiteral("while away"));
    second.dev.pushTestAlert(QStringLiteral("still away"));

    auto resumed = runTask(second.client->alertStream(seen));
    QStringList bodies;
    for (int i = 0; i < 2; ++i) {
        const auto event = runTask(resumed->next());
        ASSERT_TRUE(event && event->alert);
        bodies.append(event->alert->body);
    }
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("while away"), QStringLiteral("still away")}));
    // Then the stream carries what comes next, and nothing twice.
    second.dev.pushTestAlert(QStringLiteral("next"));
    const auto next = runTask(resumed->next());
    ASSERT_TRUE(next && next->alert);
    EXPECT_EQ(next->alert->body, QStringLiteral("next"));

    // Without an identifier, or with one the server never sent, a stream starts with what comes next.
    for (const std::optional<QString> &last : {std::optional<QString>(), std::optional<QString>(QStringLiteral("unknown"))}) {
        auto fresh = runTask(second.client->alertStream(last));
        second.dev.pushTestAlert(QStringLiteral("fresh"));
        const auto event = runTask(fresh->next());
        ASSERT_TRUE(event && event->alert);
        EXPECT_EQ(event->alert->body, QStringLiteral("fresh"));
        runTask(resumed->next()); // the other stream's copy
    }
}

} // namespace
