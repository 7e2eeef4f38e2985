#include "QtPrinters.h"

#include "api/AppConfig.h"
#include "api/SurfaceIdentity.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class AppConfigTest : public ::testing::Test
{
protected:
    AppConfig::Sources sources()
    {
        AppConfig::Sources s;
        s.environment = environment;
        s.defaults = &defaults;
        s.infoList = dir.filePath(QStringLiteral("Info.json"));
        return s;
    }
    void writeInfo(const QByteArray &json)
    {
        QFile file(dir.filePath(QStringLiteral("Info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QProcessEnvironment environment;
    MemoryDefaults defaults;
    QTemporaryDir dir;
};

const QString key = QStringLiteral("HKW_DEV_USER_SUB");

TEST_F(AppConfigTest, FirstSourceHoldingTheKeyDecides)
{
    EXPECT_EQ(AppConfig::setting(key, sources()), std::nullopt); // no source, no information list

    writeInfo(R"({"HKW_DEV_USER_SUB":"from-info"})");
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("from-info"));

    defaults.setValue(key, QStringLiteral(" from-defaults\t"));
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral(" from-defaults\t")); // used untrimmed

    environment.insert(key, QStringLiteral("from-env"));
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("from-env"));

    // Blank counts as absent, and still hides the later sources.
    environment.insert(key, QStringLiteral(" \t "));
    EXPECT_EQ(AppConfig::setting(key, sources()), std::nullopt);
    environment.remove(key);
    defaults.setValue(key, QString());
    EXPECT_EQ(AppConfig::setting(key, sources()), std::nullopt);
    defaults.remove(key);
    writeInfo(R"({"HKW_DEV_USER_SUB":"  "})");
    EXPECT_EQ(AppConfig::setting(key, sources()), std::nullopt);
}

TEST_F(AppConfigTest, Load)
{
    const AppConfig plain = AppConfig::load(sources());
    EXPECT_EQ(plain.apiBaseURL, QUrl(QStringLiteral("http://127.0.0.1:4000")));
    EXPECT_FALSE(plain.devUserSub);

    environment.insert(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("https://api.example.com/base"));
    environment.insert(key, QStringLiteral("dev-7"));
    const AppConfig set = AppConfig::load(sources());
    EXPECT_EQ(set.apiBaseURL, QUrl(QStringLiteral("https://api.example.com/base")));
    EXPECT_EQ(set.devUserSub, QStringLiteral("dev-7"));
}

TEST_F(AppConfigTest, BaseAddressMustKeepTheTokenPrivate)
{
    struct Case { const char *url; bool usable; };
    const Case cases[] = {
        {"https://api.example.com", true},
        {"https://api.example.com:8443/v", true},
        {"http://127.0.0.1:4000", true},
        {"http://127.8.0.1", true},
        {"http://[::1]:4000", true},
        {"http://localhost:4000", true},
        {"http://api.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"file:///tmp/x", false},
        {"127.0.0.1:4000", false},
        {"", false},
    };
    for (const auto &c : cases) {
        AppConfig config;
        config.apiBaseURL = QUrl(QString::fromLatin1(c.url), QUrl::StrictMode);
        EXPECT_EQ(!config.baseURLProblem().has_value(), c.usable) << c.url;
    }
}

} // namespace

TEST_F(AppConfigTest, NothingSetGivesTheDefaults)
{
    const AppConfig config = AppConfig::load(sources());
    EXPECT_EQ(config.apiBaseURL, QUrl(QStringLiteral("http://127.0.0.1:4000")));
    EXPECT_EQ(config.firebaseApiKey, std::nullopt);
    EXPECT_EQ(config.googleClientId, std::nullopt);
    EXPECT_EQ(config.devUserSub, std::nullopt);
    EXPECT_EQ(config.devAccessToken, QStringLiteral("qzm"));
}

TEST_F(AppConfigTest, EverySettingIsLoaded)
{
    writeInfo(R"({"HKW_FIREBASE_API_KEY":"fb-key","HKW_GOOGLE_CLIENT_ID":12,"HKW_DEV_ACCESS_TOKEN":"local"})");
    defaults.setValue(QStringLiteral("HKW_GOOGLE_CLIENT_ID"), QStringLiteral("google-id"));
    defaults.setValue(QStringLiteral("HKW_DEV_USER_SUB"), QStringLiteral(" dev"));
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("https://api.example.com/v"));
    const AppConfig config = AppConfig::load(sources());
    EXPECT_EQ(config.apiBaseURL, QUrl(QStringLiteral("https://api.example.com/v")));
    EXPECT_EQ(config.firebaseApiKey, QStringLiteral("fb-key"));
    EXPECT_EQ(config.googleClientId, QStringLiteral("google-id"));
    EXPECT_EQ(config.devUserSub, QStringLiteral(" dev")); // kept as stored
    EXPECT_EQ(config.devAccessToken, QStringLiteral("local"));
}

TEST_F(AppConfigTest, BlankEnvironmentValueHidesTheSavedAddress)
{
    defaults.setValue(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("https://saved.example.com"));
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("  "));
    EXPECT_EQ(AppConfig::load(sources()).apiBaseURL, QUrl(QStringLiteral("http://127.0.0.1:4000")));
}

TEST_F(AppConfigTest, AddressThatIsNoAddressGivesTheDefault)
{
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("http://exa mple.com:port"));
    EXPECT_EQ(AppConfig::load(sources()).apiBaseURL, QUrl(QStringLiteral("http://127.0.0.1:4000")));
}

TEST_F(AppConfigTest, KindsOfStoredValues)
{
    const QString key = QStringLiteral("HKW_GOOGLE_CLIENT_ID");
    writeInfo(R"({"HKW_GOOGLE_CLIENT_ID":"from-info"})");
    // A number in the user defaults is read as its decimal text.
    defaults.setValue(key, 4000);
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("4000"));
    defaults.setValue(key, 2.5);
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("2.5"));
    // Any other kind counts as nothing stored: the information list decides.
    defaults.setValue(key, QStringList{QStringLiteral("a")});
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("from-info"));
    defaults.setValue(key, true);
    EXPECT_EQ(AppConfig::setting(key, sources()), QStringLiteral("from-info"));
    // An entry of the information list that is no text makes the setting absent.
    defaults.remove(key);
    writeInfo(R"({"HKW_GOOGLE_CLIENT_ID":7})");
    EXPECT_EQ(AppConfig::setting(key, sources()), std::nullopt);
}

TEST(InformationList, ShipsReadOnlyWithTheResources)
{
    const QString path = Bundle::resource(QStringLiteral("Info.json"));
    const QFileInfo info(path);
    ASSERT_TRUE(info.exists()) << path.toStdString();
    EXPECT_FALSE(info.isWritable() && ::geteuid() != 0);
    EXPECT_EQ(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    EXPECT_EQ(AppConfig::load().apiBaseURL.scheme().isEmpty(), false);
}

TEST(SurfaceIdentity, MadeOnceAndKept)
{
    UserDefaults::standard().remove(QStringLiteral("hkw.surfaceId"));
    const QString made = SurfaceIdentity::current();
    static const QRegularExpression form(QStringLiteral("^mac-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(form.match(made).hasMatch()) << made.toStdString();
    EXPECT_EQ(made.size(), 40);
    EXPECT_EQ(SurfaceIdentity::current(), made);
    // A stored value is used as it is, whatever its form.
    UserDefaults::standard().setValue(QStringLiteral("hkw.surfaceId"), QStringLiteral("Other Form"));
    EXPECT_EQ(SurfaceIdentity::current(), QStringLiteral("Other Form"));
}
