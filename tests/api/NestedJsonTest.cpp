// A JSON document nested far deeper than anything the program or the development server writes is
// refused with a clear error wherever JSON comes in — a file, the network, the storage helper's wire —
// instead of overflowing the stack; one just within the limit is still read.

#include "ApiTestSupport.h"
#include "Coro.h"
#include "DevServer.h"
#include "DevServerStateFile.h"
#include "RunTask.h"
#include "SignInRoutes.h"

#include "api/AppConfig.h"
#include "api/EventStreamParser.h"
#include "platform/JsonDepth.h"
#include "platform/JsonItemReader.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray nested(int depth, const QByteArray &inside = {})
{
    return QByteArray(depth, '[') + inside + QByteArray(depth, ']');
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Posts `body` to the development server with a bearer token; the answer's status.
int postTo(const StubServer &server, const QString &path, const QByteArray &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.url().toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("authorization", "Bearer tok");
    QNetworkReply *reply = network.post(request, body);
    spinUntil([reply] { return reply->isFinished(); }, 10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

TEST(NestedJson, EveryEntryPointRefusesADocumentNestedTooDeep)
{
    MemoryDefaultsScope defaults;
    QTemporaryDir scratch;
    // What each entry point made of a document: empty when it read it, else its error.
    const struct
    {
        const char *name;
        std::function<std::string(const QByteArray &)> read;
    } entries[] = {
        {"json::parse",
         [](const QByteArray &document) {
             try {
                 json::parse(document);
                 return std::string();
             } catch (const DecodeError &error) {
                 return std::string(error.what());
             }
         }},
        {"the reader of chosen fields",
         [](const QByteArray &document) {
             const JsonItemReader reader({JsonItemReader::Field{{"text"}}});
             return reader.read(document).shape == JsonItemReader::Shape::invalid ? std::string("invalid") : std::string();
         }},
        {"a storage helper request",
         [](const QByteArray &document) {
             const QByteArray request = R"({"version":1,"operation":"read","allowInteraction":false,"extra":)" + document + "}";
             return decodeRequest(std::string_view(request.constData(), request.size())) ? std::string() : std::string("refused");
         }},
        {"a storage helper reply",
         [](const QByteArray &document) {
             const QByteArray reply = R"({"version":1,"status":0,"extra":)" + document + "}";
             return decodeReply(std::string_view(reply.constData(), reply.size())) ? std::string() : std::string("refused");
         }},
        {"an alert frame of the event stream",
         [](const QByteArray &document) {
             int alerts = 0;
             EventStreamParser parser([&alerts](ServerEvent) {
                 ++alerts;
                 return true;
             });
             const QByteArray frame = R"(data: {"eventId":"e1","ruleId":"r1","title":"t","body":"b","soundKey":"cash",)"
                                      R"("urgency":"normal","firedAt":"2026-12-18T10:00:00Z","extra":)"
                 + document + "}\n\n";
             parser.feed(frame.constData(), frame.size());
             return alerts == 1 ? std::string() : std::string("undecodable");
         }},
        {"an account server reply",
         [](const QByteArray &document) {
             StubServer server;
             server.route("GET", QStringLiteral("/v1/me"),
                          StubReply::text(200, R"({"id":"u1","extra":)" + document + "}").withHeader("content-type", "application/json"));
             try {
                 runTask(clientOf(server)->currentUser());
                 return std::string();
             } catch (const std::exception &error) {
                 return std::string(error.what()).empty() ? std::string("failed") : std::string(error.what());
             }
         }},
        {"the configuration list",
         [&scratch](const QByteArray &document) {
             AppConfig::Sources sources;
             MemoryDefaults none;
             sources.defaults = &none;
             sources.infoList = scratch.filePath(QStringLiteral("Info.json"));
             writeFile(sources.infoList, R"({"HKW_DEV_USER_SUB":"dev","extra":)" + document + "}");
             return AppConfig::setting(QStringLiteral("HKW_DEV_USER_SUB"), sources) ? std::string() : std::string("unread");
         }},
        {"a request to the development server",
         [](const QByteArray &document) {
             StubServer server;
             DevServer dev(&server);
             const int status = postTo(server, QStringLiteral("/v1/rules"), R"({"name":"n","source":{"provider":"http"},"extra":)" + document + "}");
             // The server is still there for the next request.
             const int next = postTo(server, QStringLiteral("/v1/test-events"), R"({"message":"still here"})");
             EXPECT_EQ(next, 200);
             return status < 400 ? std::string() : "status " + std::to_string(status);
         }},
        {"the development server's state file",
         [&scratch](const QByteArray &document) {
             const QString path = scratch.filePath(QStringLiteral("state.json"));
             QFile::remove(path);
             writeFile(path, R"({"version":1,"server":{"monitors":[],"history":[],"devices":[)" + document
                                 + R"(],"secrets":[],"connections":[],"pageSessions":{},"hooks":{},"conversations":{},"surfacePreferences":{}},)"
                                   R"("signIn":{"refreshTokens":{}}})");
             StubServer server;
             DevServer dev(&server);
             SignInRoutes signIn(&server);
             const DevServerStateFile::Loaded loaded = DevServerStateFile(path).load(dev, &signIn);
             return loaded.outcome == DevServerStateFile::Outcome::loaded ? std::string() : loaded.message.toStdString();
         }},
    };

    const QByteArray tooDeep = nested(300000);
    const QByteArray deep = nested(json::maxDepth - 3); // inside the levels each entry wraps it in
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::string refused = entry.read(tooDeep);
        EXPECT_FALSE(refused.empty());
        if (std::string_view(entry.name) == "json::parse" || std::string_view(entry.name) == "the development server's state file")
            EXPECT_NE(refused.find("nested deeper than"), std::string::npos) << refused;
        EXPECT_EQ(entry.read(deep), "") << "a document within the limit is read";
    }
    // The limit itself, and brackets inside strings, which nest nothing.
    EXPECT_NO_THROW(json::parse(nested(json::maxDepth)));
    EXPECT_THROW(json::parse(nested(json::maxDepth + 1)), DecodeError);
    EXPECT_NO_THROW(json::parse(nested(json::maxDepth, '"' + QByteArray(1000, '[') + "\\\"[\"")));
}

} // namespace
