#include "readers/BrowserScripting.h"
#include "platform/DevToolsWebSocket.h"
#include "readers/DevToolsClient.h"
#include "readers/NativePageObserver.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using Window = NativePageObserver::ScreenWindow;

TEST(PageGeometryTest, CoveringRectanglesLeaveLargeBandsLargestFirst)
{
    const QRectF page(0, 0, 1000, 800);
    struct Case
    {
        const char *what;
        QList<QRectF> excluding;
        QList<QRectF> expected;
    };
    const Case cases[] = {
        {"nothing excluded", {}, {page}},
        {"a window elsewhere", {QRectF(2000, 0, 100, 100)}, {page}},
        {"a square in the middle splits the page in four",
         {QRectF(450, 350, 100, 100)},
         {QRectF(0, 0, 1000, 350), QRectF(0, 450, 1000, 350), QRectF(0, 350, 450, 100), QRectF(550, 350, 450, 100)}},
        {"bands thinner than 32 are dropped",
         {QRectF(20, 0, 1000, 790)},
         {}},
        {"the whole page covered", {QRectF(-10, -10, 2000, 2000)}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NativePageObserver::uncoveredRegions(page, c.excluding), c.expected) << c.what;

    // Many small windows: never more than 16 pieces survive a subtraction.
    QList<QRectF> many;
    for (int i = 0; i < 20; ++i)
        many.append(QRectF(40 + i * 45, 40 + i * 35, 40, 40));
    const QList<QRectF> pieces = NativePageObserver::uncoveredRegions(page, many);
    EXPECT_LE(pieces.size(), 16);
    EXPECT_TRUE(std::is_sorted(pieces.cbegin(), pieces.cend(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    }));
    // A page smaller than 32 has no region at all.
    EXPECT_TRUE(NativePageObserver::uncoveredRegions(QRectF(0, 0, 31, 500), {}).isEmpty());
}

TEST(PageGeometryTest, OnlyWindowsInFrontOfThePagesWindowCoverIt)
{
    const QRectF frame(100, 100, 800, 600);
    const qint64 browser = 10;
    const qint64 other = 20;
    const Window pageWindow{browser, QRectF(90, 50, 820, 700)};
    // A palette narrower than 80 does not cover; a window behind the page's does not either.
    EXPECT_EQ(NativePageObserver::regionsAmong(frame, {{other, QRectF(300, 300, 60, 300)}, pageWindow, {other, frame}}, browser),
              QList<QRectF>{frame});
    // A window of another program in front covers the page.
    const auto covered = NativePageObserver::regionsAmong(frame, {{other, QRectF(0, 0, 2000, 2000)}, pageWindow}, browser);
    ASSERT_TRUE(covered);
    EXPECT_TRUE(covered->isEmpty());
    // The page's own window too small to be taken: nothing at all.
    EXPECT_FALSE(NativePageObserver::regionsAmong(frame, {{browser, QRectF(0, 0, 70, 70)}}, browser));
    // Only the part inside the page's window counts.
    EXPECT_EQ(NativePageObserver::regionsAmong(frame, {{browser, QRectF(0, 0, 500, 400)}}, browser),
              QList<QRectF>{QRectF(100, 100, 400, 300)});
}

TEST(BrowserScriptingTest, ListingRecordsBecomePagesOnlyWhenWholeAndWeb)
{
    const QString id = QStringLiteral("org.chromium.Chromium");
    const QChar f(0x1F);
    const QChar r(0x1E);
    const QString output = QStringLiteral("12") + f + QStringLiteral("3") + f + QStringLiteral("https://shop.example/a") + r
        + QStringLiteral("1") + f + QStringLiteral("2") + f + QStringLiteral("file:///etc/passwd") + r
        + QStringLiteral("1") + f + QStringLiteral("") + f + QStringLiteral("https://x.example/") + r
        + QStringLiteral("1") + f + QStringLiteral("2.5") + f + QStringLiteral("https://x.example/") + r
        + QStringLiteral("1") + f + QStringLiteral("2") + r
        + QStringLiteral("1") + f + QStringLiteral("2") + f + QStringLiteral("https://x.example/") + f + QStringLiteral("x") + r
        + QStringLiteral("-4") + f + QStringLiteral("+7") + f + QStringLiteral("http://y.example/") + r;
    const QList<OpenPage> pages = BrowserScripting::parse(output, id, QStringLiteral("Chromium"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).url.text(), QStringLiteral("https://shop.example/a"));
    EXPECT_EQ(pages.at(0).instanceID, QStringLiteral("script:org.chromium.Chromium:12:3"));
    EXPECT_EQ(pages.at(0).scriptTab, (ScriptTab{id, 12, 3}));
    EXPECT_EQ(pages.at(0).app, QStringLiteral("Chromium"));
    EXPECT_FALSE(pages.at(0).element || pages.at(0).captured);
    EXPECT_EQ(pages.at(1).scriptTab, (ScriptTab{id, -4, 7}));
}

TEST(BrowserScriptingTest, OnlyKnownBrowsersAndLoopbackAddressesAreUsed)
{
    EXPECT_TRUE(BrowserScripting::browsers().contains(QStringLiteral("com.google.Chrome")));
    EXPECT_FALSE(BrowserScripting::browsers().contains(QStringLiteral("com.google.chrome")));
    EXPECT_FALSE(BrowserScripting::browsers().contains(QStringLiteral("com.google.Chrome.canary")));
    OpenPage stranger{*Url::parse(QStringLiteral("https://a.example/")), QStringLiteral("Other"), QStringLiteral("org.other")};
    stranger.scriptTab = ScriptTab{QStringLiteral("org.other"), 1, 1};
    EXPECT_EQ(BrowserScripting::read(stranger).kind, Reading::Kind::pageUnavailable);
    EXPECT_FALSE(BrowserScripting::pages(VisibleApp{1, QStringLiteral("Other"), QStringLiteral("org.other"), {}}));

    EXPECT_EQ(BrowserScripting::endpointFromPortFile("9222\n/devtools/browser/1b2c-3d\n"),
              QUrl(QStringLiteral("ws://127.0.0.1:9222/devtools/browser/1b2c-3d")));
    for (const QByteArray &bad : {QByteArray("9222"), QByteArray("0\n/devtools/browser/a"), QByteArray("70000\n/devtools/browser/a"),
                                 QByteArray("9222\n/devtools/browser/../x"), QByteArray("9222\n//evil.example/devtools/browser/a"),
                                 QByteArray("92 22\n/devtools/browser/a")})
        EXPECT_FALSE(BrowserScripting::endpointFromPortFile(bad)) << bad.constData();

    EXPECT_TRUE(DevToolsWebSocket::isLoopback(QUrl(QStringLiteral("ws://127.0.0.1:9222/devtools/browser/a"))));
    EXPECT_TRUE(DevToolsWebSocket::isLoopback(QUrl(QStringLiteral("ws://[::1]:9222/devtools/browser/a"))));
    for (const char *bad : {"ws://192.168.1.4:9222/x", "ws://localhost.evil.example:9222/x", "wss://127.0.0.1:9222/x",
                            "ws://example.com:9222/x", "http://127.0.0.1:9222/x"})
        EXPECT_FALSE(DevToolsWebSocket::isLoopback(QUrl(QString::fromLatin1(bad)))) << bad;
    // A client refuses to open anything else.
    DevToolsClient client(1000);
    EXPECT_FALSE(client.open(QUrl(QStringLiteral("ws://10.0.0.1:9222/devtools/browser/a")), 500));
}
