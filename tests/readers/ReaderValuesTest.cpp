#include "readers/AppIdentity.h"
#include "readers/BrowserObservation.h"
#include "readers/NativePageObserver.h"

#include "platform/Json.h"
#include "support/Language.h"
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

namespace {

// One file of a fake installation: a copy of a harmless program, a wrapper script, or a relative link.
struct Installed
{
    enum class Kind { program, script, link } kind;
    const char *path;
    const char *content; // the script's text, or the link's target
};

struct Layout
{
    const char *name;
    QList<Installed> files;
    const char *entry; // below usr/share/applications
    const char *entryText;
    const char *launch; // what the desktop starts
    const char *identifier;
};

// The wrapper the vendors ship beside their program: it finds its folder and starts the program there
// under the name it was called by.
QByteArray wrapper(const char *program)
{
    return QByteArray("#!/bin/bash\nHERE=\"$(dirname \"$(readlink -f \"${0}\")\")\"\nexport CHROME_WRAPPER=\"$(readlink -f \"$0\")\"\n"
                      "exec -a \"$0\" \"$HERE/")
        + program + "\" \"$@\"\n";
}

bool install(const QString &root, const Installed &file)
{
    const QString path = root + QLatin1Char('/') + QLatin1String(file.path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (file.kind) {
    case Installed::Kind::program:
        return QFile::copy(QStringLiteral("/bin/sleep"), path);
    case Installed::Kind::link:
        return QFile::link(QLatin1String(file.content), path);
    case Installed::Kind::script: {
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(file.content);
        script.close();
        return script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    }
    return false;
}

} // namespace

// Browsers installed as their vendors ship them, each started from its desktop entry: the running
// program is named by none of the entries, yet each is known by the identifier watchers store.
TEST(AppIdentityTest, BrowsersInstalledTheVendorsWayAreKnown)
{
    const QByteArray chrome = wrapper("chrome"), brave = wrapper("brave"), edge = wrapper("msedge"), vivaldi = wrapper("vivaldi-bin");
    const Layout layouts[] = {
        {"Google Chrome",
         {{Installed::Kind::program, "opt/google/chrome/chrome", nullptr},
          {Installed::Kind::script, "opt/google/chrome/google-chrome", chrome.constData()},
          {Installed::Kind::link, "usr/bin/google-chrome-stable", "../../opt/google/chrome/google-chrome"}},
         "google-chrome.desktop",
         "[Desktop Entry]\nVersion=1.0\nName=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\nTerminal=false\nType=Application\n"
         "[Desktop Action new-window]\nName=New Window\nExec=/usr/bin/google-chrome-stable\n",
         "usr/bin/google-chrome-stable", "com.google.Chrome"},
        {"Brave",
         {{Installed::Kind::program, "opt/brave.com/brave/brave", nullptr},
          {Installed::Kind::script, "opt/brave.com/brave/brave-browser", brave.constData()},
          {Installed::Kind::link, "usr/bin/brave-browser-stable", "../../opt/brave.com/brave/brave-browser"}},
         "brave-browser.desktop", "[Desktop Entry]\nName=Brave Web Browser\nExec=/usr/bin/brave-browser-stable %U\nType=Application\n",
         "usr/bin/brave-browser-stable", "com.brave.Browser"},
        {"Microsoft Edge",
         {{Installed::Kind::program, "opt/microsoft/msedge/msedge", nullptr},
          {Installed::Kind::script, "opt/microsoft/msedge/microsoft-edge", edge.constData()},
          {Installed::Kind::link, "usr/bin/microsoft-edge-stable", "../../opt/microsoft/msedge/microsoft-edge"}},
         "microsoft-edge.desktop", "[Desktop Entry]\nName=Microsoft Edge\nExec=/usr/bin/microsoft-edge-stable %U\nType=Application\n",
         "usr/bin/microsoft-edge-stable", "com.microsoft.edgemac"},
        {"Vivaldi",
         {{Installed::Kind::program, "opt/vivaldi/vivaldi-bin", nullptr},
          {Installed::Kind::script, "opt/vivaldi/vivaldi", vivaldi.constData()},
          {Installed::Kind::link, "usr/bin/vivaldi-stable", "../../opt/vivaldi/vivaldi"}},
         "vivaldi-stable.desktop", "[Desktop Entry]\nName=Vivaldi\nExec=/usr/bin/vivaldi-stable %U\nType=Application\n",
         "usr/bin/vivaldi-stable", "com.vivaldi.Vivaldi"},
        {"Opera",
         {{Installed::Kind::program, "usr/lib/x86_64-linux-gnu/opera/opera", nullptr},
          {Installed::Kind::link, "usr/bin/opera", "../lib/x86_64-linux-gnu/opera/opera"}},
         "opera.desktop", "[Desktop Entry]\nName=Opera\nExec=opera %U\nTryExec=opera\nType=Application\n", "usr/bin/opera",
         "com.operasoftware.Opera"},
        {"Mozilla's Firefox",
         {{Installed::Kind::program, "usr/lib/firefox/firefox", nullptr},
          {Installed::Kind::link, "usr/bin/firefox", "../lib/firefox/firefox"}},
         "firefox.desktop", "[Desktop Entry]\nName=Firefox\nExec=firefox %u\nType=Application\n", "usr/bin/firefox",
         "org.mozilla.firefox"},
        // Without its desktop entry, a vendor's program is still known where the vendor puts it.
        {"Google Chrome, its entry removed",
         {{Installed::Kind::program, "opt/google/chrome/chrome", nullptr},
          {Installed::Kind::script, "opt/google/chrome/google-chrome", chrome.constData()}},
         "unrelated.desktop", "[Desktop Entry]\nName=Unrelated\nExec=/usr/bin/true\nType=Application\n",
         "opt/google/chrome/google-chrome", "com.google.Chrome"},
        // A launcher that starts its program elsewhere, keeping the name it was called by.
        {"A launcher elsewhere",
         {{Installed::Kind::program, "usr/lib/notes/engine", nullptr},
          {Installed::Kind::script, "usr/bin/notes", "#!/bin/bash\nLIB=/usr/lib/notes\nexec -a \"$0\" \"${ROOT}${LIB}/engine\" \"$@\"\n"}},
         "org.example.Notes.desktop", "[Desktop Entry]\nName=Notes\nExec=notes\nType=Application\n", "usr/bin/notes",
         "org.example.Notes"},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const Installed &file : layout.files)
            ASSERT_TRUE(install(root.path(), file)) << file.path;
        const QString applications = root.path() + QStringLiteral("/usr/share/applications");
        QDir().mkpath(applications);
        QFile entry(applications + QLatin1Char('/') + QLatin1String(layout.entry));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(layout.entryText);
        entry.close();
        const AppIdentity::Programs programs(root.path(), {applications}, {root.path() + QStringLiteral("/usr/bin")});

        QProcess browser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ROOT"), root.path());
        browser.setProcessEnvironment(environment);
        browser.start(root.path() + QLatin1Char('/') + QLatin1String(layout.launch), {QStringLiteral("30")});
        ASSERT_TRUE(browser.waitForStarted());
        // Running once the program has replaced the wrapper and its arguments are in place (the kernel
        // shows the new executable a moment before them).
        const QString program = QFileInfo(root.path() + QLatin1Char('/') + QLatin1String(layout.files.first().path)).canonicalFilePath();
        const QString launched = root.path() + QLatin1Char('/') + QLatin1String(layout.launch);
        const auto running = [&] {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(browser.processId()));
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(browser.processId())).symLinkTarget() == program
                && cmdline.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(cmdline.readAll().split('\0').first()) == launched;
        };
        QDeadlineTimer started(5000);
        while (!running() && !started.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(running());
        EXPECT_EQ(programs.ofProcess(browser.processId()), QLatin1String(layout.identifier));
        browser.kill();
        browser.waitForFinished();
    }
}
