#include "platform/AccessibilityStep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString withExec(const QString &exec, const QString &action = {})
{
    QString entry = QStringLiteral("[Desktop Entry]\nName=Chromium\nExec=") + exec + QStringLiteral("\nType=Application\n");
    if (!action.isEmpty())
        entry += QStringLiteral("\n[Desktop Action new-window]\nName=New Window\nExec=") + action + QStringLiteral("\n");
    return entry;
}

QStringList execLines(const QString &entry)
{
    QStringList lines;
    for (const QString &line : entry.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec=")))
            lines.append(line.mid(5));
    return lines;
}

TEST(AccessibilityStepEntry, TheFlagGoesBeforeTheFirstFieldCodeOrAtTheEndOfEveryExecLine)
{
    const struct
    {
        QString exec;
        QString expected;
    } cases[] = {
        {"/usr/bin/chromium %U", "/usr/bin/chromium --force-renderer-accessibility %U"},
        {"/usr/bin/chromium --incognito", "/usr/bin/chromium --incognito --force-renderer-accessibility"},
        {"\"/opt/my browser/chrome\" %u", "\"/opt/my browser/chrome\" --force-renderer-accessibility %u"},
        {"/usr/bin/flatpak run --branch=stable --command=chromium --file-forwarding org.chromium.Chromium @@u %U @@",
         "/usr/bin/flatpak run --branch=stable --command=chromium --file-forwarding org.chromium.Chromium "
         "--force-renderer-accessibility @@u %U @@"},
        {"env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/chromium.desktop /snap/bin/chromium %U",
         "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/chromium.desktop /snap/bin/chromium "
         "--force-renderer-accessibility %U"},
        {"/usr/bin/chromium --force-renderer-accessibility %U", "/usr/bin/chromium --force-renderer-accessibility %U"},
    };
    for (const auto &c : cases) {
        const QString entry = AccessibilityStep::userEntry(withExec(c.exec, QStringLiteral("/usr/bin/chromium --new-window")));
        EXPECT_EQ(execLines(entry), (QStringList{c.expected, "/usr/bin/chromium --new-window --force-renderer-accessibility"}))
            << c.exec.toStdString();
        EXPECT_TRUE(AccessibilityStep::isOurs(entry));
    }
}

TEST(AccessibilityStepEntry, KeepsEverythingElseButDBusActivationAndMarksTheMainGroupOnly)
{
    const QString system = QStringLiteral("# comment\n[Desktop Entry]\nName=Chromium\nName[pt_BR]=Navegador\n"
                                          "DBusActivatable=true\nExec=/usr/bin/chromium %U\n\n[Desktop Action x]\n"
                                          "Name=X\nExec=/usr/bin/chromium\n");
    const QString entry = AccessibilityStep::userEntry(system);
    EXPECT_EQ(entry.toStdString(), "# comment\n[Desktop Entry]\nX-Tollbeck-Accessibility=true\nName=Chromium\n"
                                   "Name[pt_BR]=Navegador\nExec=/usr/bin/chromium --force-renderer-accessibility %U\n\n"
                                   "[Desktop Action x]\nName=X\nExec=/usr/bin/chromium --force-renderer-accessibility\n");
    EXPECT_FALSE(AccessibilityStep::isOurs(system));
    EXPECT_FALSE(AccessibilityStep::isOurs(QStringLiteral("[Desktop Entry]\nX-Tollbeck-Accessibility=false\n")));
}

struct Folders : ::testing::Test
{
    QString user() const { return root.filePath(QStringLiteral("home/applications")); }
    QString system() const { return root.filePath(QStringLiteral("usr/applications")); }
    void put(const QString &folder, const QString &id, const QString &text)
    {
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + id);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QString read(const QString &folder, const QString &id) const
    {
        QFile file(folder + QLatin1Char('/') + id);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QTemporaryDir root;
};

TEST_F(Folders, EntriesAreWrittenForTheBrowsersFoundAndNeverOverTheUsersOwn)
{
    put(system(), QStringLiteral("chromium.desktop"), withExec(QStringLiteral("/usr/bin/chromium %U")));
    put(system(), QStringLiteral("google-chrome.desktop"), withExec(QStringLiteral("/usr/bin/google-chrome-stable %U")));
    put(system(), QStringLiteral("firefox-esr.desktop"), withExec(QStringLiteral("/usr/bin/firefox-esr %u")));
    const QString own = withExec(QStringLiteral("/usr/bin/google-chrome-stable --my-flag %U"));
    put(user(), QStringLiteral("google-chrome.desktop"), own);
    // An entry of ours whose browser was removed since.
    put(user(), QStringLiteral("brave-browser.desktop"), AccessibilityStep::userEntry(withExec(QStringLiteral("/usr/bin/brave %U"))));

    const AccessibilityStep::Entries made = AccessibilityStep::writeEntries(user(), {system()});
    EXPECT_EQ(made.written, QStringList{"chromium.desktop"});
    EXPECT_EQ(made.theirs, QStringList{"google-chrome.desktop"});
    EXPECT_EQ(made.removed, QStringList{"brave-browser.desktop"});
    EXPECT_FALSE(made.failed);
    EXPECT_EQ(execLines(read(user(), QStringLiteral("chromium.desktop"))),
              QStringList{"/usr/bin/chromium --force-renderer-accessibility %U"});
    EXPECT_EQ(read(user(), QStringLiteral("google-chrome.desktop")), own);
    EXPECT_FALSE(QFile::exists(user() + QStringLiteral("/firefox-esr.desktop"))) << "Firefox needs only the bus";

    const AccessibilityStep::Entries undone = AccessibilityStep::removeEntries(user());
    EXPECT_EQ(undone.removed, QStringList{"chromium.desktop"});
    EXPECT_FALSE(QFile::exists(user() + QStringLiteral("/chromium.desktop")));
    EXPECT_EQ(read(user(), QStringLiteral("google-chrome.desktop")), own);
}

} // namespace
