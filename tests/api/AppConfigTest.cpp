#include "QtPrinters.h"

#include "api/AppConfig.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
