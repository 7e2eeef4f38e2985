#include "readers/AppIdentity.h"
#include "readers/BrowserObservation.h"
#include "readers/NativePageObserver.h"

#include "platform/Json.h"
#include "support/Language.h"

#include <gtest/gtest.h>

namespace {

Url url(const char *text)
{
    return *Url::parse(QString::fromUtf8(text));
}

OpenPage page(const char *address, QString app = {}, QString identifier = {})
{
    return OpenPage{url(address), std::move(app), std::move(identifier)};
}

Json sourceOf(const QStringList &addresses)
{
    return Json::parse(BrowserObservation::source(addresses).toStdString());
}

} // namespace

TEST(OpenPageTest, PredicatesTellTheProgramKeptPagesWindowsAndBanners)
{
    struct Case
    {
        OpenPage page;
        bool pealmark, kept, appWindow, notifications;
    };
    const Case cases[] = {
        {page("https://a.example/", "Tollbeck", "app.harkwell.macos.kept"), false, true, false, false},
        {page("https://a.example/", "Tollbeck", "org.example.other"), true, false, false, false},
        {page("https://a.example/", "HARKWELL", ""), true, false, false, false},
        {page("https://a.example/", "Notes", "app.harkwell.macos"), true, false, false, false},
        {page("app://org.chromium.Chromium", "Chromium", "org.chromium.Chromium"), false, false, true, false},
        {page("APP://unknown", "x", ""), false, false, false, false},
        {page("notifications://x", "Mail", ""), false, false, false, true},
        {page("app", "Notes", ""), false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.url.text().toStdString() + " " + c.page.app.toStdString());
        EXPECT_EQ(c.page.isPealmark(), c.pealmark);
        EXPECT_EQ(c.page.isKept(), c.kept);
        EXPECT_EQ(c.page.isAppWindow(), c.appWindow);
        EXPECT_EQ(c.page.isNotifications(), c.notifications);
    }
}

TEST(OpenPageTest, EqualityComparesElementsAndKeepsAddressText)
{
    OpenPage a = page("https://a.example/x", "Chromium", "org.chromium.Chromium");
    a.instanceID = QStringLiteral("1:2");
    a.element = AxElement{QStringLiteral(":1.7"), QStringLiteral("/org/a11y/atspi/accessible/10")};
    OpenPage b = a;
    EXPECT_EQ(a, b);
    b.element->path = QStringLiteral("/org/a11y/atspi/accessible/11");
    EXPECT_NE(a, b);
    // Addresses are compared on their text: a host in capitals is another address.
    EXPECT_NE(page("https://A.example/x"), page("https://a.example/x"));

    Media m1{std::nullopt, VisualKind::gif, url("https://a.example/i.gif")};
    Media m2 = m1;
    EXPECT_EQ(m1, m2);
    m2.frame = QRectF(0, 0, 0, 0);
    EXPECT_NE(m1, m2);
    EXPECT_EQ(rawValue(VisualKind::photo), QStringLiteral("photo"));
    EXPECT_EQ(fromRaw<VisualKind>(QStringLiteral("video")), VisualKind::video);
}

TEST(PageAddressTest, OnlyWebAddressesOfWebAreasAndWholeDocumentMedia)
{
    using Role = NativePageObserver::PageRole;
    struct Case
    {
        std::optional<Role> role;
        const char *url;
        const char *document;
        const char *expected;
    };
    const Case cases[] = {
        {Role::webArea, "https://a.example/", nullptr, "https://a.example/"},
        {Role::webArea, "HTTP://a.example/", nullptr, "HTTP://a.example/"},
        {Role::webArea, "about:blank", nullptr, nullptr},
        {Role::webArea, "file:///tmp/x.html", nullptr, nullptr},
        {Role::webArea, nullptr, nullptr, nullptr},
        {std::nullopt, "https://a.example/", nullptr, nullptr},
        {Role::image, "https://a.example/i.png", "https://a.example/i.png", "https://a.example/i.png"},
        {Role::image, "https://a.example/i.png", "https://a.example/page", nullptr},
        {Role::video, "https://a.example/v.mp4", nullptr, nullptr},
        {Role::other, "https://a.example/", "https://a.example/", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(none)");
        const auto optionalUrl = [](const char *t) { return t ? std::optional<Url>(url(t)) : std::nullopt; };
        const std::optional<Url> got = NativePageObserver::pageAddress(c.role, optionalUrl(c.url), optionalUrl(c.document));
        EXPECT_EQ(got, optionalUrl(c.expected));
    }
    EXPECT_EQ(NativePageObserver::address(QStringLiteral("not an address")), std::nullopt);
}

TEST(BrowserObservationTest, IdentityIsTheHexDigestOfTheExactText)
{
    EXPECT_EQ(BrowserObservation::identity(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_NE(BrowserObservation::identity(QStringLiteral("https://A.example/")),
              BrowserObservation::identity(QStringLiteral("https://a.example/")));
}

TEST(BrowserObservationTest, SourceSplitsAddressesAsRulesSeeThem)
{
    const QString address = QStringLiteral("https://shop.example:8443/a%20b?q=a+b&x&p=%2B1#top%20x");
    const Json doc = sourceOf({address, QStringLiteral("not an address")});
    ASSERT_EQ(doc.size(), 2u);
    const Json &first = doc[0];
    EXPECT_EQ(first["id"], BrowserObservation::identity(address).toStdString());
    EXPECT_EQ(first["scheme"], "https");
    EXPECT_EQ(first["host"], "shop.example");
    EXPECT_EQ(first["path"], "/a b");
    EXPECT_EQ(first["query"], Json::parse(R"([{"name":"q","value":"a b"},{"name":"x"},{"name":"p","value":"+1"}])"));
    EXPECT_EQ(first["fragment"], "top x");

    const Json &second = doc[1];
    EXPECT_EQ(second["path"], "not an address");
    EXPECT_EQ(second["query"], Json::array());
    EXPECT_FALSE(second.contains("scheme") || second.contains("host") || second.contains("fragment"));

    EXPECT_EQ(BrowserObservation::source({}), QStringLiteral("[]"));
    // Slashes are written plainly and keys come in their fixed order.
    EXPECT_EQ(BrowserObservation::source({QStringLiteral("https://a.example/p")}),
              QStringLiteral(R"([{"id":"%1","scheme":"https","host":"a.example","path":"/p","query":[]}])")
                  .arg(BrowserObservation::identity(QStringLiteral("https://a.example/p"))));
}

TEST(BrowserObservationTest, AddressesMapIdsBackAndRefuseStrangers)
{
    const QStringList reading = {QStringLiteral("https://a.example/1"), QStringLiteral("https://a.example/2")};
    const QString id2 = BrowserObservation::identity(reading[1]);
    EXPECT_EQ(BrowserObservation::addresses({id2, reading[0], id2}, reading),
              QStringList({reading[1], reading[0], reading[1]}));
    EXPECT_EQ(BrowserObservation::addresses({id2, QStringLiteral("ffff")}, reading), std::nullopt);
    EXPECT_EQ(BrowserObservation::addresses({}, reading), QStringList());
}

TEST(BrowserObservationTest, RuleRequiredSpeaksTheInterfaceLanguage)
{
    EXPECT_EQ(BrowserObservation::RuleRequired().description(),
              expected("Edite este pedido para gerar uma regra local. A IA não é usada durante o monitoramento.",
                       "Edit this request to generate a local rule. AI is not used during monitoring."));
}

TEST(PageReadingsTest, CompleteReadingsReplaceAndIncompleteOnesMerge)
{
    OpenPage a = page("https://a.example/");
    a.instanceID = QStringLiteral("7:1");
    OpenPage b = page("https://b.example/");
    b.instanceID = QStringLiteral("7:2");
    OpenPage a2 = page("https://a.example/next");
    a2.instanceID = QStringLiteral("7:1");
    OpenPage plain = page("https://c.example/");

    PageReadings readings;
    EXPECT_FALSE(readings.update(7, std::nullopt, true));
    EXPECT_FALSE(readings.update(7, QList<OpenPage>{a}, false)); // nothing stored: dropped
    EXPECT_TRUE(readings.byApp.isEmpty());
    EXPECT_TRUE(readings.update(7, QList<OpenPage>{}, true));    // an empty list is stored
    EXPECT_TRUE(readings.update(7, QList<OpenPage>{a, b}, true));
    EXPECT_FALSE(readings.update(7, QList<OpenPage>{a, b}, true));
    EXPECT_TRUE(readings.update(7, QList<OpenPage>{a2}, false)); // same instance: replaced in place
    EXPECT_EQ(readings.byApp.value(7), (QList<OpenPage>{a2, b}));
    EXPECT_TRUE(readings.update(7, QList<OpenPage>{plain}, false));
    EXPECT_FALSE(readings.update(7, QList<OpenPage>{plain}, false)); // same address, no instance
    EXPECT_EQ(readings.byApp.value(7), (QList<OpenPage>{a2, b, plain}));

    readings.update(3, QList<OpenPage>{plain}, true);
    EXPECT_EQ(readings.pages(), (QList<OpenPage>{plain, a2, b, plain}));
    readings.retain({7});
    EXPECT_EQ(readings.pages(), (QList<OpenPage>{a2, b, plain}));
}

TEST(WindowPagesTest, EntriesServeForThreeSecondsUnderTheSameTitle)
{
    WindowPages cache;
    double now = 1000;
    cache.now = [&] { return now; };
    const AxElement window{QStringLiteral(":1.9"), QStringLiteral("/w")};
    const AxElement other{QStringLiteral(":1.9"), QStringLiteral("/v")};
    const QList<WindowPages::Found> found{{{QStringLiteral(":1.9"), QStringLiteral("/doc")}, NativePageObserver::PageRole::webArea}};
    cache.remember(found, window, QStringLiteral("Title"));
    cache.remember({}, other, std::nullopt);
    EXPECT_EQ(cache.found(window, QStringLiteral("Title")), found);
    EXPECT_EQ(cache.found(window, QStringLiteral("Other")), std::nullopt);
    EXPECT_EQ(cache.found(window, std::nullopt), std::nullopt);
    EXPECT_EQ(cache.found(other, std::nullopt), QList<WindowPages::Found>());
    now += 3.0;
    EXPECT_EQ(cache.found(window, QStringLiteral("Title")), std::nullopt);
    now += 58.0; // the old entries are dropped when another window is remembered
    cache.remember(found, other, std::nullopt);
    now -= 61.0;
    EXPECT_EQ(cache.found(window, QStringLiteral("Title")), std::nullopt);
}

TEST(AppIdentityTest, DesktopIdsKeepTheIdentifiersWatchersStore)
{
    EXPECT_EQ(AppIdentity::fromDesktopId(QStringLiteral("chromium")), QStringLiteral("org.chromium.Chromium"));
    EXPECT_EQ(AppIdentity::fromDesktopId(QStringLiteral("google-chrome")), QStringLiteral("com.google.Chrome"));
    EXPECT_EQ(AppIdentity::fromDesktopId(QStringLiteral("org.gnome.TextEditor")), QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(AppIdentity::desktopIdOf(QStringLiteral("com.brave.Browser")), QStringLiteral("brave-browser"));
    EXPECT_EQ(AppIdentity::ofProcess(0), QString());
}
