#include "companions/BrowserBridge.h"

#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int port = 47000;
const QString extension = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const QByteArray origin = "Origin: chrome-extension://abcdefghijklmnopabcdefghijklmnop\r\n";

enum class Outcome { complete, incomplete, invalid };

Outcome outcome(const QByteArray &bytes)
{
    try {
        return BrowserBridgeRequest::parse(bytes, port) ? Outcome::complete : Outcome::incomplete;
    } catch (const BrowserBridgeRequest::ParseError &) {
        return Outcome::invalid;
    }
}

QByteArray post(const QByteArray &body, const QByteArray &extra = {})
{
    return "POST /readings/x HTTP/1.1\r\nHost: localhost:47000\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

QByteArray get(const QByteArray &headers)
{
    return "GET /connect HTTP/1.1\r\n" + headers + "\r\n";
}

} // namespace

TEST(BrowserBridgeIdentityTest, AcceptsOnlyAnExtensionOf32LettersAToPAndAPortAbove1023)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":1024,"other":1})", true},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":65535})", true},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":1023})", false},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":65536})", false},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":4000.5})", false},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnop","port":"4000"})", false},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmnoq","port":4000})", false},
        {R"({"extensionId":"abcdefghijklmnopabcdefghijklmno","port":4000})", false},
        {R"({"extensionId":"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP","port":4000})", false},
        {R"({"port":4000})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserBridge::identityFrom(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(BrowserBridge::identityFrom(cases[0].text)->port, 1024);
}

TEST(BrowserBridgeRequestTest, ParsesStrictly)
{
    const QByteArray host = "Host: localhost:47000\r\n";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        Outcome expected;
    };
    const Case cases[] = {
        {"connect page", get(host), Outcome::complete},
        {"loopback address as host", get("Host: 127.0.0.1:47000\r\n"), Outcome::complete},
        {"header block still arriving", "GET /connect HTTP/1.1\r\nHost: local", Outcome::incomplete},
        {"PUT", "PUT /x HTTP/1.1\r\n" + host + "\r\n", Outcome::invalid},
        {"lower-case get", "get /x HTTP/1.1\r\n" + host + "\r\n", Outcome::invalid},
        {"HTTP/1.0", "GET /x HTTP/1.0\r\n" + host + "\r\n", Outcome::invalid},
        {"HTTP/2", "GET /x HTTP/2\r\n" + host + "\r\n", Outcome::invalid},
        {"target not a path", "GET x HTTP/1.1\r\n" + host + "\r\n", Outcome::invalid},
        {"two spaces", "GET  /x HTTP/1.1\r\n" + host + "\r\n", Outcome::invalid},
        {"no host", get(""), Outcome::invalid},
        {"host without port", get("Host: localhost\r\n"), Outcome::invalid},
        {"host in capitals", get("Host: LOCALHOST:47000\r\n"), Outcome::invalid},
        {"IPv6 loopback host", get("Host: [::1]:47000\r\n"), Outcome::invalid},
        {"another port", get("Host: localhost:47001\r\n"), Outcome::invalid},
        {"a rebinding name", get("Host: evil.example:47000\r\n"), Outcome::invalid},
        {"host twice, same value", get(host + host), Outcome::invalid},
        {"header without colon", get(host + "Broken\r\n"), Outcome::invalid},
        {"not UTF-8", get(host + "X: \xff\r\n"), Outcome::invalid},
        {"transfer-encoding", get(host + "Transfer-Encoding: chunked\r\n"), Outcome::invalid},
        {"GET with a body", "GET /x HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", Outcome::complete},
        {"post", post("{}"), Outcome::complete},
        {"content type with charset", post("{}").replace("application/json", "application/json;charset=utf-8"), Outcome::complete},
        {"content type with a space", post("{}").replace("application/json", "application/json ;charset=utf-8"), Outcome::invalid},
        {"content type in capitals", post("{}").replace("application/json", "Application/JSON"), Outcome::invalid},
        {"other content type", post("{}").replace("application/json", "text/plain"), Outcome::invalid},
        {"no content type", post("{}").replace("Content-Type: application/json\r\n", ""), Outcome::invalid},
        {"two content types", post("{}", "Content-Type: application/json\r\n"), Outcome::invalid},
        {"body short by one", post("{}").chopped(1), Outcome::incomplete},
        {"body long by one", post("{}") + "x", Outcome::invalid},
        {"length with sign", post("{}").replace("Length: 2", "Length: +2"), Outcome::invalid},
        {"length with inner space", post("{}").replace("Length: 2", "Length: 1 2"), Outcome::invalid},
        {"empty length", post("{}").replace("Length: 2", "Length: "), Outcome::invalid},
        {"leading zeros", post("{}").replace("Length: 2", "Length: 0002"), Outcome::complete},
        {"length 65536", post(QByteArray(65536, ' ')), Outcome::complete},
        {"length 65537", post("{}").replace("Length: 2", "Length: 65537"), Outcome::invalid},
        {"8192 bytes without a blank line", QByteArray(8192, 'a'), Outcome::incomplete},
        {"8193 bytes without a blank line", QByteArray(8193, 'a'), Outcome::invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.bytes), c.expected) << c.name;

    // The largest request allowed is 73,728 bytes: here a header block of exactly 8,192 bytes and the
    // body that fits with it.
    QByteArray largest = post(QByteArray(73728 - 8196, ' '), "X-Pad: \r\n");
    largest.insert(largest.indexOf("X-Pad: ") + 7, QByteArray(8192 - largest.indexOf("\r\n\r\n"), 'p'));
    ASSERT_EQ(largest.indexOf("\r\n\r\n"), 8192);
    ASSERT_EQ(largest.size(), 73728);
    EXPECT_EQ(outcome(largest), Outcome::complete);
    QByteArray tooLong = largest;
    tooLong.insert(8192, "p");
    EXPECT_EQ(outcome(tooLong), Outcome::invalid);
    // A full body of 65,536 bytes leaves room for a header block of 8,188 bytes: one more is refused.
    QByteArray fullBody = post(QByteArray(65536, ' '), "X-Pad: \r\n");
    fullBody.insert(fullBody.indexOf("X-Pad: ") + 7, QByteArray(8189 - fullBody.indexOf("\r\n\r\n"), 'p'));
    ASSERT_EQ(fullBody.size(), 73729);
    EXPECT_EQ(outcome(fullBody), Outcome::invalid);

    const auto parsed = BrowserBridgeRequest::parse(post("{}", origin), port);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->method, QStringLiteral("POST"));
    EXPECT_EQ(parsed->path, QStringLiteral("/readings/x"));
    EXPECT_EQ(parsed->origin, QStringLiteral("chrome-extension://") + extension);
    EXPECT_EQ(parsed->body, QByteArray("{}"));
}

namespace {

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// A bridge listening on a free port, and raw clients for it.
class BridgeOnSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bridge = std::make_unique<BrowserBridge>(BrowserBridge::Identity{freePort(), extension});
        bridge->onReady = [this](bool ready) { this->ready = ready; };
        bridge->onRequest = [this](const BrowserBridgeRequest &request, BrowserBridge::Answer answer) {
            handled.append(request);
            answer(BrowserBridgeReply::json(200, Json{{"seen", request.path.toStdString()}}));
        };
        bridge->start();
        ASSERT_TRUE(ready);
    }

    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(bridge->port()));
        EXPECT_TRUE(spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }

    // Sends the bytes in pieces and returns everything the bridge wrote before it closed.
    QByteArray exchange(const QList<QByteArray> &pieces, QTcpSocket *socket = nullptr)
    {
        std::unique_ptr<QTcpSocket> own;
        if (!socket) {
            own = connectClient();
            socket = own.get();
        }
        QByteArray received;
        for (const QByteArray &piece : pieces) {
            socket->write(piece);
            socket->flush();
            spin(30);
            received += socket->readAll();
        }
        spinUntil([&] {
            received += socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
        return received + socket->readAll();
    }

    QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &headers, const QByteArray &body = {})
    {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(bridge->port()) + "\r\n" + headers
               + (body.isEmpty() && method != "POST" ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n")
               + "\r\n" + body;
    }

    std::unique_ptr<BrowserBridge> bridge;
    bool ready = false;
    QList<BrowserBridgeRequest> handled;
};

QByteArray statusLine(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

QByteArray bodyOf(const QByteArray &reply)
{
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

} // namespace

TEST_F(BridgeOnSocket, AnswersItsFixedCasesAndHandsTheRestToItsOwner)
{
    const QByteArray json = "Content-Type: application/json\r\n";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QByteArray status;
        QByteArray body;
    };
    const Case cases[] = {
        {"connect page", request("GET", "/connect", {}), "HTTP/1.1 200 Response",
         "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Tollbeck</title><p>Opening browser approval\xE2\x80\xA6</p></html>"},
        {"connect page with a query", request("GET", "/connect?x=1", {}), "HTTP/1.1 403 Response", R"({"error":"Not authorized"})"},
        {"no origin", request("POST", "/presence", json, "{}"), "HTTP/1.1 403 Response", R"({"error":"Not authorized"})"},
        {"wrong origin", request("POST", "/presence", json + "Origin: https://chat.example.test\r\n", "{}"), "HTTP/1.1 403 Response",
         R"({"error":"Not authorized"})"},
        {"preflight", request("OPTIONS", "/readings/x", origin + "Access-Control-Request-Method: POST\r\n"), "HTTP/1.1 200 Response", "{}"},
        {"preflight from elsewhere", request("OPTIONS", "/readings/x", "Origin: https://evil.example\r\n"), "HTTP/1.1 403 Response",
         R"({"error":"Not authorized"})"},
        {"malformed", "GET /x HTTP/1.0\r\n\r\n", "HTTP/1.1 400 Response", R"({"error":"Invalid request"})"},
        {"wrong host", "GET /connect HTTP/1.1\r\nHost: rebound.example:1\r\n\r\n", "HTTP/1.1 400 Response", R"({"error":"Invalid request"})"},
        {"owner", request("POST", "/presence", json + origin, "{}"), "HTTP/1.1 200 Response", R"({"seen":"/presence"})"},
    };
    for (const Case &c : cases) {
        const QByteArray reply = exchange({c.bytes});
        EXPECT_EQ(statusLine(reply), c.status) << c.name;
        EXPECT_EQ(bodyOf(reply), c.body) << c.name;
    }
    EXPECT_EQ(handled.size(), 1);

    bridge->onRequest = nullptr;
    EXPECT_EQ(bodyOf(exchange({request("GET", "/bindings/x", origin)})), R"({"error":"Not connected"})");
}

TEST_F(BridgeOnSocket, TheConnectionWaitsForAnOwnerThatAnswersLater)
{
    BrowserBridge::Answer later;
    bridge->onRequest = [&](const BrowserBridgeRequest &, BrowserBridge::Answer answer) { later = std::move(answer); };
    auto client = connectClient();
    client->write(request("POST", "/readings/t", "Content-Type: application/json\r\n" + origin, "{}"));
    client->flush();
    ASSERT_TRUE(spinUntil([&] { return bool(later); }));
    spin(50);
    EXPECT_TRUE(client->readAll().isEmpty());
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);

    later(BrowserBridgeReply::error(503, QStringLiteral("Could not save reading")));
    const QByteArray reply = exchange({}, client.get());
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Response");
    EXPECT_EQ(bodyOf(reply), R"({"error":"Could not save reading"})");
    // An answer that comes after the connection ended goes nowhere.
    later(BrowserBridgeReply::ok());
    bridge.reset();
    later(BrowserBridgeReply::ok());
}

TEST_F(BridgeOnSocket, AnOwnerThatOutlastsTheDeadlineIsAnsweredForAndItsLateReplyGoesNowhere)
{
    bridge->setDeadlineMs(300);
    BrowserBridge::Answer later;
    bridge->onRequest = [&](const BrowserBridgeRequest &, BrowserBridge::Answer answer) { later = std::move(answer); };
    auto client = connectClient();
    client->write(request("POST", "/authorize/t", "Content-Type: application/json\r\n" + origin, "{}"));
    client->flush();
    ASSERT_TRUE(spinUntil([&] { return bool(later); }));
    EXPECT_TRUE(later.waiting());
    const QByteArray reply = exchange({}, client.get());
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Response");
    EXPECT_EQ(bodyOf(reply), R"({"error":"Tollbeck is busy. Try again."})");
    // The owner learns that nobody waits for its answer any more.
    EXPECT_FALSE(later.waiting());
    later(BrowserBridgeReply::ok());
    EXPECT_TRUE(spinUntil([&] { return bridge->openConnections() == 0; }, 3000));
}

TEST_F(BridgeOnSocket, EveryReplyCarriesTheSameHeadersInOrder)
{
    const QByteArray reply = exchange({"nonsense\r\n\r\n"});
    const QByteArray head = reply.left(reply.indexOf("\r\n\r\n"));
    const QList<QByteArray> expectedLines{
        "HTTP/1.1 400 Response",
        "Content-Type: application/json",
        "Content-Length: 27",
        "Connection: close",
        "Cache-Control: no-store",
        "X-Content-Type-Options: nosniff",
        "Referrer-Policy: no-referrer",
        "Access-Control-Allow-Origin: chrome-extension://" + extension.toUtf8(),
        "Access-Control-Allow-Methods: GET, POST, OPTIONS",
        "Access-Control-Allow-Headers: Content-Type",
        "Access-Control-Allow-Private-Network: true",
        "Content-Security-Policy: default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
        "frame-ancestors 'none'; base-uri 'none'",
    };
    EXPECT_EQ(head.split('\n').size(), expectedLines.size());
    QList<QByteArray> lines;
    for (const QByteArray &line : head.split('\n'))
        lines.append(line.endsWith('\r') ? line.chopped(1) : line);
    EXPECT_EQ(lines, expectedLines);
}

TEST_F(BridgeOnSocket, AnswersASlowSenderOnceItsLastByteArrives)
{
    const QByteArray whole = request("POST", "/readings/t", "Content-Type: application/json\r\n" + origin, R"({"a":1})");
    const qsizetype headEnd = whole.indexOf("\r\n\r\n");
    auto socket = connectClient();
    socket->write(whole.left(20));
    socket->flush();
    spin(50);
    socket->write(whole.mid(20, headEnd + 4 - 20));
    socket->flush();
    spin(50);
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(socket->readAll().isEmpty());
    const QByteArray reply = exchange({whole.mid(headEnd + 4)}, socket.get());
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 Response");
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first().body, QByteArray(R"({"a":1})"));
}

TEST_F(BridgeOnSocket, AnswersABadHeaderBlockAtOnceWhileItsBodyIsStillComing)
{
    auto socket = connectClient();
    socket->write("POST /x HTTP/1.1\r\nHost: nowhere:1\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
    socket->flush();
    QByteArray reply;
    ASSERT_TRUE(spinUntil([&] {
        reply += socket->readAll();
        return reply.contains("\r\n\r\n");
    }));
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 400 Response");
}

TEST_F(BridgeOnSocket, DropsOversizedRequestsAndClosesSilentOnes)
{
    // A header block past its cap, and a body past its declared length, are refused.
    EXPECT_EQ(statusLine(exchange({QByteArray(9000, 'a')})), "HTTP/1.1 400 Response");
    EXPECT_EQ(statusLine(exchange({request("GET", "/connect", "Content-Length: 1\r\n") + "xy"})), "HTTP/1.1 400 Response");

    // A connection sends at most 73,728 bytes: a full header block with a body that fits is answered,
    // one byte more is refused.
    for (const qsizetype extra : {0, 1}) {
        QByteArray largest = request("POST", "/big", "Content-Type: application/json\r\n" + origin + "X-Pad: \r\n",
                                     QByteArray(73728 - 8196 + extra, ' '));
        largest.insert(largest.indexOf("X-Pad: ") + 7, QByteArray(8192 - largest.indexOf("\r\n\r\n"), 'p'));
        ASSERT_EQ(largest.indexOf("\r\n\r\n"), 8192);
        ASSERT_EQ(largest.size(), 73728 + extra);
        EXPECT_EQ(statusLine(exchange({largest})), extra ? "HTTP/1.1 400 Response" : "HTTP/1.1 200 Response");
    }

    // A request that never completes is closed at the deadline, without a reply.
    bridge->setDeadlineMs(300);
    auto silent = connectClient();
    silent->write(request("GET", "/connect", {}).chopped(2));
    silent->flush();
    EXPECT_TRUE(spinUntil([&] { return silent->state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(silent->readAll().isEmpty());
}

TEST_F(BridgeOnSocket, ClosesThe17thConnectionWithoutAReply)
{
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < BrowserBridge::maxConnections; ++i)
        open.push_back(connectClient());
    ASSERT_TRUE(spinUntil([&] { return bridge->openConnections() == BrowserBridge::maxConnections; }));
    QTcpSocket *extra = new QTcpSocket;
    std::unique_ptr<QTcpSocket> extraOwner(extra);
    extra->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(bridge->port()));
    extra->write(request("GET", "/connect", {}));
    EXPECT_TRUE(spinUntil([&] { return extra->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(extra->readAll().isEmpty());

    // Once one of the sixteen is answered, a new connection is served again.
    EXPECT_EQ(statusLine(exchange({request("GET", "/connect", {})}, open.front().get())), "HTTP/1.1 200 Response");
    ASSERT_TRUE(spinUntil([&] { return bridge->openConnections() < BrowserBridge::maxConnections; }));
    EXPECT_EQ(statusLine(exchange({request("GET", "/connect", {})})), "HTTP/1.1 200 Response");
}

TEST(BrowserBridgeStartTest, APortAlreadyTakenReportsNotReady)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    BrowserBridge bridge(BrowserBridge::Identity{taken.serverPort(), extension});
    std::optional<bool> ready;
    bridge.onReady = [&](bool r) { ready = r; };
    bridge.start();
    EXPECT_EQ(ready, false);
}
