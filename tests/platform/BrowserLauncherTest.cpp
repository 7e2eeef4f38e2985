// Which browser an address opens in, and the command its launcher entry runs for it.

#include "support/QtPrinters.h"

#include "platform/BrowserLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList family{QStringLiteral("chromium.desktop"), QStringLiteral("google-chrome.desktop"), QStringLiteral("brave-browser.desktop")};

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The default browser when it is of the family, else the first of the family installed, else none.
TEST(BrowserLauncher, ChoosesTheDefaultOnlyWhenItIsOfTheFamily)
{
    const struct
    {
        const char *name;
        QString defaultId;
        QStringList installed;
        std::optional<QString> chosen;
    } cases[] = {
        {"the default is of the family", QStringLiteral("brave-browser.desktop"), family, QStringLiteral("brave-browser.desktop")},
        {"the default is another browser", QStringLiteral("firefox-esr.desktop"),
         {QStringLiteral("firefox-esr.desktop"), QStringLiteral("google-chrome.desktop")}, QStringLiteral("google-chrome.desktop")},
        {"no default", QString(), {QStringLiteral("chromium.desktop")}, QStringLiteral("chromium.desktop")},
        {"the default of the family is not installed", QStringLiteral("brave-browser.desktop"), {QStringLiteral("google-chrome.desktop")},
         QStringLiteral("google-chrome.desktop")},
        {"none of the family is installed", QStringLiteral("firefox-esr.desktop"), {QStringLiteral("firefox-esr.desktop")}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowserLauncher::choose(c.defaultId, family, [&c](const QString &id) { return c.installed.contains(id); }), c.chosen);
    }
}

// The user's files come before the system's, the https handler before the http one, and the first of a
// list is the one in use.
TEST(BrowserLauncher, ReadsTheDefaultBrowserFromTheMimeappsLists)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString data = dir.filePath(QStringLiteral("data"));
    EXPECT_EQ(BrowserLauncher::defaultBrowser({config}, {data}), QString());

    write(data + QStringLiteral("/applications/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/http=chromium.desktop;\nx-scheme-handler/https=chromium.desktop\n");
    EXPECT_EQ(BrowserLauncher::defaultBrowser({config}, {data}), QStringLiteral("chromium.desktop"));

    write(config + QStringLiteral("/mimeapps.list"),
          "[Added Associations]\nx-scheme-handler/https=google-chrome.desktop;\n\n"
          "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;chromium.desktop;\n");
    EXPECT_EQ(BrowserLauncher::defaultBrowser({config}, {data}), QStringLiteral("firefox-esr.desktop"));
}

TEST(BrowserLauncher, RunsTheLaunchersExecLineForTheAddress)
{
    const QUrl address(QStringLiteral("http://localhost:4321/connect#f00d"));
    const QString text = address.toString(QUrl::FullyEncoded);
    const struct
    {
        const char *exec;
        QStringList command;
    } cases[] = {
        {"/usr/bin/chromium %U", {QStringLiteral("/usr/bin/chromium"), text}},
        {"/usr/bin/chromium --force-renderer-accessibility %U",
         {QStringLiteral("/usr/bin/chromium"), QStringLiteral("--force-renderer-accessibility"), text}},
        {"\"/opt/My Browser/brave\" --name=\"a \\\"b\\\"\" %u", {QStringLiteral("/opt/My Browser/brave"), QStringLiteral("--name=a \"b\""), text}},
        {"/usr/bin/flatpak run --file-forwarding com.brave.Browser @@u %U @@",
         {QStringLiteral("/usr/bin/flatpak"), QStringLiteral("run"), QStringLiteral("--file-forwarding"), QStringLiteral("com.brave.Browser"), text}},
        {"google-chrome --icon %i --class=%c 100%%", {QStringLiteral("google-chrome"), QStringLiteral("--icon"), QStringLiteral("--class=%c"),
                                                      QStringLiteral("100%"), text}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(BrowserLauncher::command(QString::fromUtf8(c.exec), address), c.command);
    }
    EXPECT_EQ(BrowserLauncher::execOf(QStringLiteral("[Desktop Entry]\nName=Chromium\nExec=/usr/bin/chromium %U\n\n"
                                                     "[Desktop Action new-window]\nExec=/usr/bin/chromium --new-window\n")),
              QStringLiteral("/usr/bin/chromium %U"));
}

} // namespace
