#include "platform/Bundle.h"
#include "platform/Lang.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FileDefaults, KeysAreKeptVerbatimAcrossReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pealmark.ini"));
    const QStringList keys{QStringLiteral("hkw.stripeBacking"), QStringLiteral("hkw.a/b"), QStringLiteral("hkw.50%/x\\y"),
                           QStringLiteral("hkw.a")};
    {
        FileDefaults defaults(path);
        for (int i = 0; i < keys.size(); ++i)
            defaults.setValue(keys[i], QStringLiteral("v%1").arg(i));
        defaults.setValue(QStringLiteral("hkw.level"), 0.25);
        defaults.setValue(QStringLiteral("hkw.flag"), true);
        defaults.sync();
    }
    FileDefaults reopened(path);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.string(keys[i]), QStringLiteral("v%1").arg(i)) << keys[i].toStdString();
    EXPECT_EQ(reopened.number(QStringLiteral("hkw.level")), 0.25);
    EXPECT_EQ(reopened.boolean(QStringLiteral("hkw.flag")), true);
    EXPECT_FALSE(reopened.contains(QStringLiteral("hkw.a/c")));
    reopened.remove(QStringLiteral("hkw.a/b"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("hkw.a/b")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("hkw.a")));
}

TEST(Paths, DataFoldersArePrivate)
{
    const QString dir = Paths::dataSubdir(QStringLiteral("Storage"));
    EXPECT_TRUE(dir.endsWith(QStringLiteral("/Pealmark/Storage")));
    for (const QString &d : {dir, Paths::dataDir(), Paths::configDir()}) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(d).constData(), &st), 0) << d.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << d.toStdString();
    }
}

TEST(Lang, LanguageCodeDecides)
{
    struct Case { const char *locale; bool portuguese; };
    const Case cases[] = {
        {"pt_BR.UTF-8", true}, {"pt_PT", true}, {"pt", true}, {"pt-BR", true},
        {"en_US.UTF-8", false}, {"es_ES", false}, {"fr_FR", false}, {"C", false}, {"", false}, {"POSIX", false},
        {"ptx_XX", false}, {"PT_br", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(L::isPortugueseLocale(QString::fromLatin1(c.locale)), c.portuguese) << c.locale;
}

TEST(Lang, ChoiceIsMadeOnceForTheRun)
{
    const bool first = L::portuguese();
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", first ? "en_US.UTF-8" : "pt_BR.UTF-8");
    EXPECT_EQ(L::portuguese(), first);
    // The server is told the language as it is now.
    EXPECT_EQ(L::serverLocale(), first ? QStringLiteral("en-US") : QStringLiteral("pt-BR"));
    qputenv("LC_ALL", saved);
}

TEST(Log, PrivateValuesAreHidden)
{
    if (Log::privateValuesShown())
        GTEST_SKIP() << "HKW_LOG_PRIVATE is set";
    EXPECT_EQ(Log::priv(QStringLiteral("secret-token")), QStringLiteral("<private>"));
    EXPECT_EQ(&Log::category("app"), &Log::category("app"));
    EXPECT_STREQ(Log::category("audio").categoryName(), "app.harkwell.macos/audio");
}

namespace {

QStringList capturedLines;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLines.append(message);
}

} // namespace

// A value from outside cannot forge a line of the log: its control characters are written escaped.
TEST(Log, ControlCharactersOfValuesAreEscaped)
{
    capturedLines.clear();
    const QtMessageHandler original = qInstallMessageHandler(&capture);
    Log::installEscaping();
    HKW_WARN("app") << "alert" << QStringLiteral("x\r\nx-injected: yes\t\x1b[2J\u2028");
    static const QLoggingCategory other("other.category");
    qCWarning(other).noquote() << "kept\nas is";
    qInstallMessageHandler(original);
    EXPECT_EQ(capturedLines, (QStringList{QStringLiteral("alert x\\r\\nx-injected: yes\\t\\u001b[2J\\u2028"),
                                          QStringLiteral("kept\nas is")}));
}

TEST(Workspace, OutsideAddressesOpenOnlyWhenHttps)
{
    QList<QUrl> opened;
    Workspace::setOpener([&](const QUrl &u) {
        opened.append(u);
        return true;
    });
    struct Case { const char *url; Workspace::Origin origin; bool opens; };
    const Case cases[] = {
        {"https://example.com/billing", Workspace::Origin::Outside, true},
        {"http://example.com/billing", Workspace::Origin::Outside, false},
        {"javascript:alert(1)", Workspace::Origin::Outside, false},
        {"file:///etc/passwd", Workspace::Origin::Outside, false},
        {"http://127.0.0.1:4000/approve", Workspace::Origin::Program, true},
        {"file:///etc/passwd", Workspace::Origin::Program, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Workspace::open(QUrl(QString::fromLatin1(c.url)), c.origin), c.opens) << c.url;
    EXPECT_EQ(opened.size(), 2);
    Workspace::setOpener(nullptr);
}

TEST(Bundle, ResourceDirectoryCanBeOverridden)
{
    const QByteArray saved = qgetenv("HKW_RESOURCE_DIR");
    qputenv("HKW_RESOURCE_DIR", "/opt/x/share/harkwell/");
    EXPECT_EQ(Bundle::resource(QStringLiteral("sounds/cash.wav")), QStringLiteral("/opt/x/share/harkwell/sounds/cash.wav"));
    qunsetenv("HKW_RESOURCE_DIR");
    EXPECT_TRUE(Bundle::resourceDir().endsWith(QStringLiteral("/share/harkwell")));
    if (!saved.isEmpty())
        qputenv("HKW_RESOURCE_DIR", saved);
}
