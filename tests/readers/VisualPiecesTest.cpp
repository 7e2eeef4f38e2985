#include "readers/VisualPageObserver.h"

#include "support/RunTask.h"
#include "support/StubServer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

TEST(VisualPiecesTest, TilesOverlapByAFifth)
{
    const QList<QRectF> expected = {QRectF(0, 0, 100, 50), QRectF(0, 0, 60, 30), QRectF(40, 0, 60, 30),
                                    QRectF(0, 20, 60, 30), QRectF(40, 20, 60, 30)};
    EXPECT_EQ(VisualPageObserver::tiles(QRectF(0, 0, 100, 50)), expected);
}

TEST(VisualPiecesTest, FramesMapOntoTheCapturedPixelsRoundedOutward)
{
    struct Case
    {
        QRectF frame, region;
        QSize image;
        QRect expected;
    };
    const Case cases[] = {
        {{110, 220, 50, 40}, {100, 200, 400, 300}, {400, 300}, {10, 20, 50, 40}},
        // A region scaled down to fit 2048 pixels: half the size.
        {{100.5, 200, 21, 11}, {100, 200, 4000, 1000}, {2000, 500}, {0, 0, 11, 6}},
        {{-20, 0, 40, 10}, {0, 0, 100, 100}, {100, 100}, {-20, 0, 40, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VisualPageObserver::imageRect(c.frame, c.region, c.image), c.expected);

    QImage image(100, 100, QImage::Format_RGB32);
    EXPECT_EQ(VisualPageObserver::crop(image, {0, 0, 100, 100}, {-20, 0, 40, 10}).size(), QSize(20, 10));
    EXPECT_TRUE(VisualPageObserver::crop(image, {0, 0, 100, 100}, {200, 0, 40, 10}).isNull());
}

TEST(VisualPiecesTest, WindowRotatesThroughLongLists)
{
    QList<int> items;
    for (int i = 0; i < 40; ++i)
        items.append(i);
    int offset = 0;
    const int firsts[] = {0, 16, 32, 8};
    for (int first : firsts) {
        const QList<int> picked = VisualPageObserver::window(items, offset, 16);
        ASSERT_EQ(picked.size(), 16);
        EXPECT_EQ(picked.first(), first);
        EXPECT_EQ(picked.last(), (first + 15) % 40);
    }
    offset = 7;
    EXPECT_EQ(VisualPageObserver::window(items.mid(0, 16), offset, 16).size(), 16);
    EXPECT_EQ(offset, 0);
    offset = -3;
    EXPECT_EQ(VisualPageObserver::window(items, offset, 16).first(), 0);
}

namespace {

QByteArray png(QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A bitmap header that claims 30000 x 30000 pixels, with almost nothing behind it.
QByteArray hugeBitmap()
{
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(54 + 16, bytes.data() + 2);
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(30000, bytes.data() + 18);
    qToLittleEndian<qint32>(30000, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return bytes + QByteArray(16, '\x7f');
}

bool onlyFirstLoopback(const QHostAddress &address)
{
    return address == QHostAddress(QHostAddress::LocalHost);
}

std::optional<QImage> fetch(const QUrl &url, OutsideDownload::AddressCheck check = OutsideDownload::isPublicAddress)
{
    OutsideDownload::Policy policy = VisualPageObserver::downloadPolicy();
    policy.allowed = std::move(check);
    return runTask(VisualPageObserver::image(url, std::move(policy)));
}

} // namespace

TEST(VisualDownloadTest, RefusesOtherSchemesAndNonPublicAddressesWithoutConnecting)
{
    StubServer server;
    server.route("GET", "/a.png", StubReply::text(200, png()));
    const QUrl local = server.url().resolved(QUrl(QStringLiteral("/a.png")));
    EXPECT_FALSE(fetch(local));
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("http://localhost:%1/a.png").arg(server.port()))));
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("http://10.255.255.1/a.png"))));
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("http://[fe80::1]/a.png"))));
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("file:///etc/hostname")), onlyFirstLoopback));
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("ftp://127.0.0.1:%1/a.png").arg(server.port())), onlyFirstLoopback));
    EXPECT_EQ(server.requestCount(), 0);

    // The same image where the address is allowed: the refusals above came from the checks.
    const std::optional<QImage> image = fetch(local, onlyFirstLoopback);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
}

TEST(VisualDownloadTest, ChecksEveryRedirectAndTheAnswer)
{
    StubServer server;
    const QByteArray base = server.url().toString().toUtf8();
    const QByteArray port = QByteArray::number(server.port());
    QByteArray padded = png();
    padded += QByteArray(VisualPageObserver::maxImageBytes - padded.size(), '\0');
    server.route("GET", "/a.png", StubReply::text(200, png()));
    server.route("GET", "/exact.png", StubReply::text(200, padded));
    server.route("GET", "/over.png", StubReply::text(200, padded + "x"));
    server.route("GET", "/huge.bmp", StubReply::text(200, hugeBitmap()));
    server.route("GET", "/empty", StubReply::text(204));
    server.route("GET", "/missing", StubReply::text(404, png()));
    server.route("GET", "/text", StubReply::text(200, "not an image"));
    server.route("GET", "/same", StubReply::text(302).withHeader("Location", "/a.png"));
    server.route("GET", "/other-loopback", StubReply::text(302).withHeader("Location", "http://127.0.0.2:" + port + "/a.png"));
    server.route("GET", "/to-file", StubReply::text(301).withHeader("Location", "file:///etc/hostname"));
    server.route("GET", "/loop", StubReply::text(302).withHeader("Location", "/loop"));

    const std::pair<const char *, bool> cases[] = {
        {"/a.png", true},        {"/same", true},   {"/exact.png", true}, {"/over.png", false},
        {"/huge.bmp", false},    {"/empty", false}, {"/missing", false},  {"/text", false},
        {"/other-loopback", false}, {"/to-file", false}, {"/loop", false},
    };
    for (const auto &[path, expected] : cases) {
        server.clearRequests();
        const std::optional<QImage> image = fetch(QUrl(QString::fromUtf8(base + path)), onlyFirstLoopback);
        EXPECT_EQ(image.has_value(), expected) << path;
        if (image) {
            EXPECT_EQ(image->size(), QSize(40, 30)) << path;
        }
    }
    // A redirect that points at a refused address is never followed: nothing connects there.
    QTcpServer refused;
    ASSERT_TRUE(refused.listen(QHostAddress(QStringLiteral("127.0.0.2")), server.port()));
    int connections = 0;
    QObject::connect(&refused, &QTcpServer::newConnection, [&] {
        ++connections;
        refused.nextPendingConnection()->close();
    });
    EXPECT_FALSE(fetch(QUrl(QString::fromUtf8(base + "/other-loopback")), onlyFirstLoopback));
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
    // Where every address is allowed, the same address is reached.
    fetch(QUrl(QStringLiteral("http://127.0.0.2:%1/x").arg(server.port())), [](const QHostAddress &) { return true; });
    EXPECT_GE(connections, 1);
}
