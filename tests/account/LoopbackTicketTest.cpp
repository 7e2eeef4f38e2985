#include "account/LoopbackTicket.h"

#include "support/Coro.h"
#include "support/Language.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray ticket43 = "Abcdefghij_klmnopqrst-uvwxyzABCDEFGHIJ01234";

// A plain client socket on 127.0.0.1: connects, sends `request`, optionally half-closes, and reads
// until the peer closes (or `timeoutMs` passes).
struct RawClient
{
    int fd = -1;

    bool connectTo(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    void send(const QByteArray &bytes) { ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size()); }
    void finishSending() { ::shutdown(fd, SHUT_WR); }
    QByteArray readAll(int timeoutMs = 3000)
    {
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QByteArray exchange(quint16 port, const QByteArray &request)
{
    RawClient client;
    if (!client.connectTo(port))
        return "<refused>";
    if (!request.isEmpty())
        client.send(request);
    client.finishSending();
    return client.readAll();
}

QByteArray getRequest(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

// The replies as the browser must receive them, written out in full.
QByteArray expectedReply(bool accepted)
{
    const QByteArray title = accepted ? expected("Pronto, conectado", "Connected").toUtf8() : QByteArray("Tollbeck");
    const QByteArray text = accepted ? expected("O Tollbeck deste computador está na sua conta. Pode fechar esta aba.",
                                                "Tollbeck on this computer is in your account. You can close this tab.")
                                           .toUtf8()
                                     : QByteArray();
    const QByteArray body =
        "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>" + title
        + "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>\n"
          "<body style=\"font-family:-apple-system,system-ui,sans-serif;display:grid;place-items:center;min-height:90vh;"
          "margin:0;background:#0b1020;color:#e6e9f5\">\n"
          "<main style=\"text-align:center;max-width:360px\"><div style=\"font-size:44px\">\xE2\x9C\x93</div>"
          "<h1 style=\"font-size:22px\">"
        + title + "</h1>\n<p style=\"color:#a8b0c8\">" + text
        + "</p></main><script>setTimeout(() => window.close(), 1500)</script></body></html>";
    return QByteArray(accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
        + "Content-Type: text/html; charset=utf-8\r\n"
          "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Cache-Control: no-store\r\n"
          "Connection: close\r\n"
          "\r\n"
        + body;
}

class LoopbackTicketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listener = std::make_unique<LoopbackTicket>();
        const auto started = runCoro(listener->start());
        ASSERT_TRUE(started.has_value());
        port = *started;
        ASSERT_NE(port, 0);
    }

    std::unique_ptr<LoopbackTicket> listener;
    quint16 port = 0;
};

} // namespace

TEST_F(LoopbackTicketTest, ApprovedRequestGetsThePageAndKeepsTheTicket)
{
    EXPECT_FALSE(listener->hasTicket());
    const QByteArray reply = exchange(port, getRequest("/pealmark/approved?ticket=" + ticket43 + "&from=web"));
    EXPECT_EQ(reply, expectedReply(true));
    EXPECT_TRUE(listener->hasTicket());
    EXPECT_EQ(listener->takeTicket(), QString::fromLatin1(ticket43));
    EXPECT_FALSE(listener->hasTicket());
    EXPECT_EQ(listener->takeTicket(), std::nullopt);
}

TEST_F(LoopbackTicketTest, ContentLengthCountsBytes)
{
    for (bool accepted : {true, false}) {
        const QByteArray reply = exchange(port, getRequest(accepted ? "/pealmark/approved?ticket=" + ticket43 : "/"));
        const qsizetype split = reply.indexOf("\r\n\r\n");
        ASSERT_GT(split, 0);
        const QByteArray body = reply.mid(split + 4);
        const QByteArray header = "Content-Length: ";
        const qsizetype at = reply.indexOf(header);
        ASSERT_GT(at, 0);
        const QByteArray length = reply.mid(at + header.size(), reply.indexOf("\r\n", at) - at - header.size());
        EXPECT_EQ(length.toLongLong(), body.size());
        // The check mark (and the accented letters) take more than one byte each.
        EXPECT_GT(body.size(), QString::fromUtf8(body).size());
    }
}

TEST_F(LoopbackTicketTest, EverythingElseIsNotFound)
{
    struct Case { const char *name; QByteArray request; };
    const Case cases[] = {
        {"42 characters", getRequest("/pealmark/approved?ticket=" + ticket43.left(42))},
        {"44 characters", getRequest("/pealmark/approved?ticket=" + ticket43 + "x")},
        {"plus sign", getRequest("/pealmark/approved?ticket=" + ticket43.left(42) + "+")},
        {"equals sign", getRequest("/pealmark/approved?ticket=" + ticket43.left(42) + "=")},
        {"full stop", getRequest("/pealmark/approved?ticket=" + ticket43.left(42) + ".")},
        {"POST", "POST /pealmark/approved?ticket=" + ticket43 + " HTTP/1.1\r\n\r\n"},
        {"lower-case get", "get /pealmark/approved?ticket=" + ticket43 + " HTTP/1.1\r\n\r\n"},
        {"tab icon", getRequest("/favicon.ico")},
        {"other path", getRequest("/pealmark/approved/?ticket=" + ticket43)},
        {"no ticket", getRequest("/pealmark/approved?code=" + ticket43)},
        {"ticket without value", getRequest("/pealmark/approved?ticket")},
        {"first ticket judged", getRequest("/pealmark/approved?ticket=short&ticket=" + ticket43)},
        {"method only", "GET\r\n\r\n"},
        {"not UTF-8", "GET /pealmark/approved?ticket=" + ticket43 + " HTTP/1.1\r\nX: \xff\xfe\r\n\r\n"},
        {"cut short", "GET /pealmark/appr"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exchange(port, c.request), expectedReply(false)) << c.name;
        EXPECT_FALSE(listener->hasTicket()) << c.name;
    }
    // A peer that closes without sending anything is closed in turn; the 404 reply may not reach it.
    const QByteArray silent = exchange(port, QByteArray());
    EXPECT_TRUE(silent.isEmpty() || silent == expectedReply(false));
    EXPECT_FALSE(listener->hasTicket());
}

TEST_F(LoopbackTicketTest, OnlyTheFirstTicketItemIsJudged)
{
    const QByteArray reply = exchange(port, getRequest("/pealmark/approved?ticket=" + ticket43 + "&ticket=bad"));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(listener->takeTicket(), QString::fromLatin1(ticket43));
}

TEST_F(LoopbackTicketTest, TicketSentTwiceIsTakenOnce)
{
    const QByteArray request = getRequest("/pealmark/approved?ticket=" + ticket43);
    EXPECT_EQ(exchange(port, request), expectedReply(true));
    EXPECT_EQ(exchange(port, request), expectedReply(true));
    EXPECT_EQ(listener->takeTicket(), QString::fromLatin1(ticket43));
    EXPECT_EQ(listener->takeTicket(), std::nullopt);
    EXPECT_FALSE(listener->hasTicket());
}

TEST_F(LoopbackTicketTest, SilentConnectionIsDroppedAfterItsIdleTime)
{
    listener->setIdleTimeout(300);
    RawClient client;
    ASSERT_TRUE(client.connectTo(port));
    // Nothing sent and the sending side left open: the listener answers and closes by itself.
    EXPECT_EQ(client.readAll(5000), expectedReply(false));
    // The listener still serves others.
    EXPECT_EQ(exchange(port, getRequest("/pealmark/approved?ticket=" + ticket43)), expectedReply(true));
}

TEST_F(LoopbackTicketTest, StoppedListenerRefusesConnections)
{
    RawClient open;
    ASSERT_TRUE(open.connectTo(port));
    EXPECT_TRUE(listener->isListening());
    listener->cancel();
    EXPECT_FALSE(listener->isListening());
    // A connection still open when it stopped is dropped without a reply.
    EXPECT_EQ(open.readAll(), QByteArray());
    EXPECT_EQ(exchange(port, getRequest("/pealmark/approved?ticket=" + ticket43)), QByteArray("<refused>"));
    EXPECT_EQ(runCoro(listener->start()), std::nullopt);
    listener->cancel(); // twice is harmless
}

TEST_F(LoopbackTicketTest, DestroyingTheListenerStopsIt)
{
    listener.reset();
    EXPECT_EQ(exchange(port, getRequest("/pealmark/approved?ticket=" + ticket43)), QByteArray("<refused>"));
}

TEST(LoopbackTicket, ListenersGetTheirOwnPorts)
{
    LoopbackTicket first;
    LoopbackTicket second;
    const auto a = runCoro(first.start());
    const auto b = runCoro(second.start());
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // A listener starts once.
    EXPECT_EQ(runCoro(first.start()), std::nullopt);
    EXPECT_TRUE(first.isListening());
}
