#include "readers/OutsideDownload.h"

#include "support/RunTask.h"
#include "support/StubServer.h"
#include "support/TestCertificate.h"

#include <QSslServer>
#include <QSslSocket>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);
// The loopback address that stands for a public one in these tests.
const QHostAddress outside(QStringLiteral("127.0.0.2"));

OutsideDownload::Policy policy(OutsideDownload::Resolve resolve, OutsideDownload::AddressCheck allowed)
{
    OutsideDownload::Policy p;
    p.maxBytes = 1000;
    p.resolve = std::move(resolve);
    p.allowed = std::move(allowed);
    return p;
}

bool onlyOutside(const QHostAddress &address)
{
    return address == outside;
}

std::optional<QByteArray> get(const QString &url, OutsideDownload::Policy p)
{
    return runTask(OutsideDownload::get(QUrl(url), std::move(p)));
}

} // namespace

// Every special-purpose block at its first and last address, the addresses just beside some of them,
// and each IPv6 form that carries an IPv4 address inside, with a private and a public one.
TEST(OutsideDownloadTest, OnlyPublicAddressesPass)
{
    const std::pair<const char *, bool> cases[] = {
        // IPv4
        {"93.184.216.34", true},     {"1.1.1.1", true},            {"0.0.0.0", false},
        {"0.255.255.255", false},    {"10.0.0.0", false},          {"10.255.255.255", false},
        {"11.0.0.0", true},          {"100.63.255.255", true},     {"100.64.0.0", false},
        {"100.127.255.255", false},  {"100.128.0.0", true},        {"127.0.0.1", false},
        {"127.255.255.255", false},  {"169.254.0.0", false},       {"169.254.255.255", false},
        {"172.15.255.255", true},    {"172.16.0.0", false},        {"172.31.255.255", false},
        {"172.32.0.0", true},        {"192.0.0.0", false},         {"192.0.0.9", false},
        {"192.0.0.255", false},      {"192.0.1.0", true},          {"192.0.2.0", false},
        {"192.0.2.255", false},      {"192.31.196.1", false},      {"192.52.193.1", false},
        {"192.88.99.1", false},      {"192.167.255.255", true},    {"192.168.0.0", false},
        {"192.168.255.255", false},  {"192.169.0.0", true},        {"192.175.48.1", false},
        {"198.17.255.255", true},    {"198.18.0.0", false},        {"198.19.255.255", false},
        {"198.20.0.0", true},        {"198.51.100.7", false},      {"203.0.113.7", false},
        {"223.255.255.255", true},   {"224.0.0.1", false},         {"239.255.255.255", false},
        {"240.0.0.0", false},        {"254.1.2.3", false},         {"255.255.255.255", false},
        // IPv6
        {"2606:2800:220:1::1", true}, {"2a00:1450::1", true},      {"::", false},
        {"::1", false},              {"100::1", false},            {"64:ff9b:1::a00:1", false},
        {"2001:2::1", false},        {"2001:1::1", false},         {"2001:db8::1", false},
        {"2001:db9::1", true},       {"2620:4f:8000::1", false},   {"3fff::1", false},
        {"3fff:fff::1", false},      {"4000::1", false},           {"5f00::1", false},
        {"fc00::1", false},          {"fd12:3456::1", false},      {"fe80::1", false},
        {"febf::1", false},          {"fec0::1", false},           {"ff02::1", false},
        // IPv6 forms that carry an IPv4 address
        {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false},   {"::ffff:93.184.216.34", true},
        {"::10.0.0.1", false},       {"::93.184.216.34", true},    {"::ffff:0:192.168.1.1", false},
        {"64:ff9b::10.0.0.1", false}, {"64:ff9b::198.18.0.1", false}, {"64:ff9b::93.184.216.34", true},
        {"2002:0a00:0001::1", false}, {"2002:c0a8:0101::1", false}, {"2002:5db8:d822::1", true},
        // Teredo: server 93.184.216.34, client 10.0.0.1 (inverted f5ff:fffe) or 1.1.1.1 (fefe:fefe)
        {"2001:0:5db8:d822::f5ff:fffe", false}, {"2001:0:5db8:d822::fefe:fefe", true},
        {"2001:0:0a00:0001::fefe:fefe", false},
    };
    for (const auto &[text, expected] : cases) {
        const QHostAddress address(QString::fromLatin1(text));
        ASSERT_FALSE(address.isNull()) << text;
        EXPECT_EQ(OutsideDownload::isPublicAddress(address), expected) << text;
    }
}

// The name answers a checked address first and the loopback afterwards, as a rebinding name server
// would: the download goes to the checked address, never to the loopback server behind the second answer.
TEST(OutsideDownloadTest, ConnectsToTheCheckedAddressAndNamesTheHost)
{
    StubServer internal;
    internal.route("GET", "/a.png", StubReply::text(200, "internal"));
    StubServer public_(outside, internal.port());
    ASSERT_TRUE(public_.isListening());
    public_.route("GET", "/a.png", StubReply::text(200, "outside"));
    auto lookups = std::make_shared<std::atomic<int>>(0);
    const auto rebinding = [lookups](const QString &) {
        return QList<QHostAddress>{++*lookups == 1 ? outside : loopback};
    };

    const QString url = QStringLiteral("http://localhost:%1/a.png").arg(internal.port());
    EXPECT_EQ(get(url, policy(rebinding, onlyOutside)), QByteArray("outside"));
    EXPECT_EQ(internal.requestCount(), 0);
    ASSERT_EQ(public_.requestCount(), 1);
    EXPECT_EQ(public_.lastRequest().header("host"), QStringLiteral("localhost:%1").arg(internal.port()).toUtf8());
    EXPECT_EQ(*lookups, 1);
}

TEST(OutsideDownloadTest, EveryAddressOfTheNameMustPass)
{
    StubServer public_(outside, 0);
    public_.route("GET", "/a.png", StubReply::text(200, "outside"));
    const QString url = QStringLiteral("http://images.example.test:%1/a.png").arg(public_.port());
    const struct
    {
        QList<QHostAddress> answer;
        bool fetched;
    } cases[] = {
        {{outside}, true},
        {{outside, loopback}, false},
        {{loopback, outside}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        public_.clearRequests();
        const auto answer = c.answer;
        const std::optional<QByteArray> body = get(url, policy([answer](const QString &) { return answer; }, onlyOutside));
        EXPECT_EQ(body.has_value(), c.fetched) << c.answer.size();
        EXPECT_EQ(public_.requestCount(), c.fetched ? 1 : 0) << c.answer.size();
    }

    // A lookup that hangs is given up at the limit instead of holding the download.
    auto gate = std::make_shared<QSemaphore>();
    auto hung = policy(
        [gate](const QString &) {
            gate->acquire();
            return QList<QHostAddress>{outside};
        },
        onlyOutside);
    hung.limit = std::chrono::milliseconds(100);
    public_.clearRequests();
    EXPECT_FALSE(get(url, hung));
    gate->release();
    EXPECT_EQ(public_.requestCount(), 0);
}

// Each redirect is resolved for its own host, checked and pinned, and speaks to that host.
TEST(OutsideDownloadTest, ARedirectIsResolvedCheckedAndPinnedAgain)
{
    StubServer internal;
    internal.route("GET", "/b.png", StubReply::text(200, "internal"));
    StubServer public_(outside, internal.port());
    const QByteArray port = QByteArray::number(internal.port());
    public_.route("GET", "/a.png", StubReply::text(302).withHeader("Location", "http://cdn.example.test:" + port + "/b.png"));
    public_.route("GET", "/b.png", StubReply::text(200, "outside"));
    public_.route("GET", "/inside", StubReply::text(302).withHeader("Location", "http://intranet.example.test:" + port + "/b.png"));
    const auto names = [](const QString &host) {
        return QList<QHostAddress>{host == QLatin1String("intranet.example.test") ? loopback : outside};
    };

    EXPECT_EQ(get(QStringLiteral("http://images.example.test:%1/a.png").arg(internal.port()), policy(names, onlyOutside)),
              QByteArray("outside"));
    ASSERT_EQ(public_.requestCount(), 2);
    EXPECT_EQ(public_.requests().at(0).header("host"), "images.example.test:" + port);
    EXPECT_EQ(public_.requests().at(1).header("host"), "cdn.example.test:" + port);

    EXPECT_FALSE(get(QStringLiteral("http://images.example.test:%1/inside").arg(internal.port()), policy(names, onlyOutside)));
    EXPECT_EQ(internal.requestCount(), 0);
}

TEST(OutsideDownloadTest, AnIPv6AddressIsReachedToo)
{
    const QHostAddress six(QHostAddress::LocalHostIPv6);
    StubServer server(six, 0);
    if (!server.isListening())
        GTEST_SKIP() << "This machine has no IPv6 loopback.";
    server.route("GET", "/a.png", StubReply::text(200, "six"));
    const auto p = policy([six](const QString &) { return QList<QHostAddress>{six}; },
                          [six](const QHostAddress &address) { return address == six; });
    EXPECT_EQ(get(QStringLiteral("http://images.example.test:%1/a.png").arg(server.port()), p), QByteArray("six"));
    EXPECT_EQ(server.lastRequest().header("host"), QStringLiteral("images.example.test:%1").arg(server.port()).toUtf8());
}

namespace {

// An https server on the loopback that presents `certificate`, answers every request with "secure" and
// keeps the Host headers it received.
class TlsServer
{
public:
    explicit TlsServer(const TestCertificate &certificate)
    {
        m_server.setSslConfiguration(certificate.serverConfiguration());
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(loopback, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> hosts;

private:
    void answer(QTcpSocket *socket)
    {
        m_buffer += socket->readAll();
        if (!m_buffer.contains("\r\n\r\n"))
            return;
        for (const QByteArray &line : m_buffer.split('\n')) {
            if (line.toLower().startsWith("host:"))
                hosts.append(line.mid(5).trimmed());
        }
        m_buffer.clear();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure");
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QByteArray m_buffer;
};

} // namespace

// The connection goes to an address, and the certificate names the host: it is accepted because it is
// checked against the host's name, and one for another name is refused although it is trusted.
TEST(OutsideDownloadTest, HttpsChecksTheCertificateAgainstTheHostName)
{
    const QString host = QStringLiteral("images.example.test");
    OutsideDownload::Policy p = policy([](const QString &) { return QList<QHostAddress>{loopback}; },
                                       [](const QHostAddress &) { return true; });
    const TestCertificate certificate = TestCertificate::make(host);
    TlsServer server(certificate);
    p.tls = certificate.trustingConfiguration();
    EXPECT_EQ(get(QStringLiteral("https://%1:%2/a.png").arg(host).arg(server.port()), p), QByteArray("secure"));
    EXPECT_EQ(server.hosts, QList<QByteArray>{QStringLiteral("%1:%2").arg(host).arg(server.port()).toUtf8()});

    const TestCertificate other = TestCertificate::make(QStringLiteral("other.example.test"));
    TlsServer impostor(other);
    p.tls = other.trustingConfiguration();
    EXPECT_FALSE(get(QStringLiteral("https://%1:%2/a.png").arg(host).arg(impostor.port()), p));
    EXPECT_TRUE(impostor.hosts.isEmpty());
}
