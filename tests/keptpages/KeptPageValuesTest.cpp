// Sites and origins of kept pages, and the saved tab state with its sealed files.
#include "keptpages/KeptPageSites.h"
#include "keptpages/KeptTabState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(KeptPageSites, SitesComeFromThePublicSuffixList)
{
    const std::pair<const char *, const char *> cases[] = {
        {"shop.example.com", "example.com"},
        {"loja.example.com.br", "example.com.br"},
        {"a.b.co.uk", "b.co.uk"},
        {"example.co", "example.co"},
        {"localhost", "localhost"},
        {"shop.example.org.uk", "example.org.uk"},
        {"a.b.example.io", "example.io"},
        {"Shop.EXAMPLE.com", "example.com"},
        {"127.0.0.1", "127.0.0.1"},
        // Where a guess from the last labels goes wrong: each user's own site on a shared host.
        {"alice.github.io", "alice.github.io"},
        {"x.alice.blogspot.com", "alice.blogspot.com"},
    };
    for (const auto &[host, site] : cases)
        EXPECT_EQ(KeptPageSites::site(QString::fromLatin1(host)), QString::fromLatin1(site)) << host;
    EXPECT_EQ(KeptPageSites::site(QString()), std::nullopt);
    EXPECT_EQ(KeptPageSites::site(std::nullopt), std::nullopt);

    EXPECT_TRUE(KeptPageSites::sameSite(QString("example.com"), QString("shop.example.com")));
    EXPECT_FALSE(KeptPageSites::sameSite(QString("alice.github.io"), QString("bob.github.io")));
    EXPECT_FALSE(KeptPageSites::sameSite(std::nullopt, QString("example.com")));
    EXPECT_FALSE(KeptPageSites::sameSite(QString("example.com"), std::nullopt));
}

TEST(KeptPageSites, OriginsAreNormalised)
{
    EXPECT_EQ(KeptPageSites::origin(QUrl("HTTPS://Shop.Example.com:443/a?b")), QString("https://shop.example.com"));
    EXPECT_EQ(KeptPageSites::origin(QUrl("http://127.0.0.1:8080/x")), QString("http://127.0.0.1:8080"));
    EXPECT_EQ(KeptPageSites::origin(QUrl("http://example.com:80")), QString("http://example.com"));
    EXPECT_EQ(KeptPageSites::origin(QUrl("https://example.com:8443")), QString("https://example.com:8443"));
    EXPECT_EQ(KeptPageSites::origin(QUrl("file:///etc/passwd")), std::nullopt);
    EXPECT_EQ(KeptPageSites::origin(QUrl("/relative")), std::nullopt);
}

// A public site's page opens over https at its host; a page on this computer at the address the request
// gave for it: plain http (unless it said https), its port and its path.
TEST(KeptPageSites, APageOnThisComputerOpensAtTheAddressGiven)
{
    const struct
    {
        const char *host;
        const char *typed;
        const char *opens;
    } cases[] = {
        {"shop.example.com", "tell me when the page shop.example.com:8443/sale mentions 'sale'", "https://shop.example.com"},
        {"127.0.0.1", "tell me when the page 127.0.0.1:8000 mentions 'sale'", "http://127.0.0.1:8000"},
        {"127.0.0.1", "me avise quando a página http://127.0.0.1:8000/ofertas. mencionar 'sale'", "http://127.0.0.1:8000/ofertas"},
        {"127.0.0.1", "watch https://127.0.0.1:8443/admin for 'error'", "https://127.0.0.1:8443/admin"},
        {"localhost", "tell me when localhost:3000 shows 'done'", "http://localhost:3000"},
        {"127.0.0.1", "tell me when 127.0.0.12:9000 shows 'x'", "http://127.0.0.1"},
        {"127.0.0.1", "", "http://127.0.0.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KeptPageSites::pageAddress(QString::fromUtf8(c.host), QString::fromUtf8(c.typed)).toString(), QString::fromUtf8(c.opens));
    }
    EXPECT_TRUE(KeptPageSites::isLoopback(QStringLiteral("127.8.0.1")));
    EXPECT_TRUE(KeptPageSites::isLoopback(QStringLiteral("[::1]")));
    EXPECT_TRUE(KeptPageSites::isLoopback(QStringLiteral("shop.localhost")));
    EXPECT_FALSE(KeptPageSites::isLoopback(QStringLiteral("localhost.example.com")));
    EXPECT_FALSE(KeptPageSites::isLoopback(QStringLiteral("10.0.0.1")));
}

TEST(KeptTabState, JsonRoundTripAndStrictCookies)
{
    const KeptTabState state{{{"k", "v"}},
                             {{"sid", "1", ".example.com", "/", true, true, QString("lax")},
                              {"pref", "2", "shop.example.com", "/", false, false, std::nullopt}}};
    const Json j = toJson(state);
    EXPECT_FALSE(j["cookies"][1].contains("sameSite"));
    EXPECT_EQ(json::decode<KeptTabState>(j), state);

    Json noSecure = j;
    noSecure["cookies"][0].erase("secure");
    EXPECT_THROW(json::decode<KeptTabState>(noSecure), DecodeError);
    EXPECT_THROW(json::decode<KeptTabState>(Json{{"cookies", Json::array()}}), DecodeError);
}

TEST(KeptTabStorage, FilesAreSealedPrivateAndBoundToTheirPage)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/KeptPages";
    KeptTabStorage storage(folder);
    const QUuid page = QUuid::createUuid();
    const QString text = QString::fromUtf8(json::dump(toJson(KeptTabState{{{"token", "s3cret-value"}}, {}})));

    EXPECT_FALSE(storage.write(page, text)); // no key yet: nothing is written
    EXPECT_FALSE(QFile::exists(storage.file(page)));

    storage.setKey(QByteArray(32, 'k'));
    ASSERT_TRUE(storage.write(page, text));
    QFile file(storage.file(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("s3cret-value"));
    // Owner and others' bits only (the "user" bits repeat the owner's).
    EXPECT_EQ(file.permissions() & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFile::permissions(folder) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(storage.read(page));
    EXPECT_EQ(storage.read(page)->session, (QList<QStringList>{{"token", "s3cret-value"}}));

    // Another key, another page's file, or a flipped byte: nothing comes back.
    KeptTabStorage otherKey(folder);
    otherKey.setKey(QByteArray(32, 'x'));
    EXPECT_FALSE(otherKey.read(page));
    const QUuid other = QUuid::createUuid();
    QFile::copy(storage.file(page), storage.file(other));
    EXPECT_FALSE(storage.read(other));
    QByteArray flipped = bytes;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
    QFile::remove(storage.file(page));
    QFile out(storage.file(page));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(flipped);
    out.close();
    EXPECT_FALSE(storage.read(page));

    storage.remove(page);
    EXPECT_FALSE(QFile::exists(storage.file(page)));
}

} // namespace
