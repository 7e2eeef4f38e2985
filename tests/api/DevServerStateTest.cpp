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
    const QByteArray written = contents(path);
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

TEST(DevServerState, AFileItCannotReadIsSetAsideUntouchedAndTheServerStartsAfresh)
{
    MemoryDefaultsScope defaults;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "{\"version\": 1, \"server\": {"},
        {"another version", R"({"version": 7, "server": {}})"},
        {"a watcher without an identifier",
         R"({"version": 1, "server": {"monitors": [{"rule": {}}], "history": [], "devices": [], "secrets": [],
             "connections": [], "pageSessions": {}, "hooks": {}, "conversations": {}, "surfacePreferences": {}},
             "signIn": {"refreshTokens": {}}})"},
        {"sessions that are not a map",
         R"({"version": 1, "server": {"monitors": [], "history": [], "devices": [], "secrets": [],
             "connections": [], "pageSessions": {}, "hooks": {}, "conversations": {}, "surfacePreferences": {}},
             "signIn": {"refreshTokens": []}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("state.json"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        ServerRun run(path);
        EXPECT_EQ(run.loaded.outcome, DevServerStateFile::Outcome::setAside);
        EXPECT_TRUE(run.loaded.message.contains(run.loaded.setAsidePath)) << run.loaded.message.toStdString();
        EXPECT_EQ(contents(run.loaded.setAsidePath), c.bytes);
        // The canned watchers stand, whole: nothing of the unreadable file was taken.
        EXPECT_EQ(runTask(run.client->monitors()).size(), 2);
        // The next change writes a new file beside the one set aside.
        run.dev.pushTestAlert(QStringLiteral("again"));
        EXPECT_TRUE(contents(path).contains("again"));
        EXPECT_EQ(contents(run.loaded.setAsidePath), c.bytes);
    }
}

} // namespace
