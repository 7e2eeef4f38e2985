#include "alerts/SoundLibrary.h"
#include "platform/AudioClip.h"
#include "platform/Bundle.h"
#include "support/Language.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Json entry(const QString &id, const QString &file = {})
{
    return Json{{"id", id.toStdString()},
                {"title", ("Title " + id).toStdString()},
                {"category", "calmos"},
                {"duration", 1.25},
                {"file", (file.isEmpty() ? SoundLibrary::expectedFileName(id) : file).toStdString()},
                {"author", "Tollbeck"},
                {"sourceUrl", "https://example.invalid/" + id.toStdString()},
                {"licenseUrl", "https://creativecommons.org/publicdomain/zero/1.0/"}};
}

SoundLibrary libraryWith(QTemporaryDir &dir, const QByteArray &catalogue)
{
    QFile file(dir.filePath("catalog.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(catalogue);
    file.close();
    return SoundLibrary(dir.path());
}

} // namespace

TEST(SoundLibrary, LookupsOnACatalogue)
{
    QTemporaryDir dir;
    Json list = Json::array({entry("a"), entry("b", "b.mp3"), entry("a", "hkw_other.mp3"), entry("c")});
    list[3]["extra"] = "ignored";
    const SoundLibrary library = libraryWith(dir, QByteArray::fromStdString(list.dump()));

    ASSERT_EQ(library.assets().size(), 4);
    EXPECT_EQ(library.assets()[1].id, "b");
    // The first of two entries with one identifier wins.
    EXPECT_EQ(library.lookup("a")->file, "hkw_a.mp3");
    EXPECT_EQ(library.fileOf("a"), dir.filePath("hkw_a.mp3"));
    // A file that breaks the naming rule is listed and found, never played.
    EXPECT_TRUE(library.lookup("b"));
    EXPECT_FALSE(library.fileOf("b"));
    EXPECT_FALSE(library.fileOf("zzz"));
    EXPECT_FALSE(library.lookup("zzz"));
    EXPECT_EQ(library.assets()[0].duration, 1.25);
    EXPECT_EQ(library.assets()[0].licenseUrl.toString(), "https://creativecommons.org/publicdomain/zero/1.0/");
    // Encoding writes the same eight keys back.
    EXPECT_EQ(toJson(library.assets()[0]), entry("a"));
}

TEST(SoundLibrary, BrokenCataloguesAreEmpty)
{
    Json missingLicence = Json::array({entry("a"), entry("b")});
    missingLicence[1].erase("licenseUrl");
    Json badUrl = Json::array({entry("a")});
    badUrl[0]["sourceUrl"] = "not a url at all";
    Json wrongType = Json::array({entry("a")});
    wrongType[0]["duration"] = "1.0";
    for (const QByteArray &text : {QByteArray::fromStdString(missingLicence.dump()),
                                   QByteArray::fromStdString(badUrl.dump()), QByteArray::fromStdString(wrongType.dump()),
                                   QByteArray("not json"), QByteArray("{}")}) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        const SoundLibrary library = libraryWith(dir, text);
        EXPECT_TRUE(library.assets().isEmpty());
        EXPECT_FALSE(library.choose(QStringList{"a"}));
    }
    EXPECT_TRUE(SoundLibrary(std::nullopt).assets().isEmpty());
    EXPECT_TRUE(SoundLibrary(QStringLiteral("/nonexistent/folder")).assets().isEmpty());
    EXPECT_FALSE(SoundLibrary(std::nullopt).fileOf("a"));
}

TEST(SoundLibrary, Pick)
{
    QTemporaryDir dir;
    const SoundLibrary library = libraryWith(dir, QByteArray::fromStdString(Json::array({entry("a"), entry("b")}).dump()));
    EXPECT_FALSE(library.choose(std::nullopt));
    EXPECT_FALSE(library.choose(QStringList{}));
    EXPECT_FALSE(library.choose(QStringList{"x", "y"}));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(library.choose(QStringList{"x", "b", "y"}), "b");
    // An identifier listed twice is twice as likely.
    int a = 0;
    const int rounds = 3000;
    for (int i = 0; i < rounds; ++i)
        a += library.choose(QStringList{"a", "b", "a"}) == "a";
    EXPECT_NEAR(double(a) / rounds, 2.0 / 3.0, 0.05);
}

TEST(SoundLibrary, CategoryLabels)
{
    struct Case
    {
        const char *category, *portuguese, *english;
    };
    for (const Case &c : {Case{"vendas", "Dinheiro e vendas", "Money and sales"}, Case{"calmos", "Calmos", "Calm"},
                          Case{"atencao", "Atenção", "Attention"}, Case{"magicos", "Mágicos", "Magical"},
                          Case{"erros", "Erros", "Errors"}, Case{"outra_coisa", "outra_coisa", "outra_coisa"}}) {
        EXPECT_EQ(SoundAsset::categoryLabel(QString::fromUtf8(c.category)), expected(c.portuguese, c.english));
    }
}

// The library the build synthesises: every category holds sounds, every file plays and lasts as long as
// the catalogue says.
TEST(SoundLibrary, BuiltLibrary)
{
    const QList<SoundAsset> all = SoundLibrary::all();
    ASSERT_FALSE(all.isEmpty()) << "no catalogue in " << Bundle::resourceDir().toStdString();
    QHash<QString, int> perCategory;
    QSet<QString> ids;
    for (const SoundAsset &asset : all) {
        SCOPED_TRACE(asset.id.toStdString());
        ++perCategory[asset.category];
        EXPECT_FALSE(ids.contains(asset.id));
        ids.insert(asset.id);
        EXPECT_EQ(asset.author, "Tollbeck");
        EXPECT_EQ(asset.licenseUrl.scheme(), "https");
        EXPECT_EQ(asset.sourceUrl.scheme(), "https");
        const std::optional<QString> file = SoundLibrary::url(asset.id);
        ASSERT_TRUE(file);
        std::unique_ptr<AudioClip> clip = AudioClip::open(*file);
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->duration(), asset.duration, 0.002);
        EXPECT_GT(asset.duration, 0.1);
        EXPECT_LT(asset.duration, 2.5);
    }
    for (const char *category : {"vendas", "conquistas", "celebracoes", "discretos", "mensagens", "atencao",
                                 "lembretes", "divertidos", "magicos", "erros", "calmos"})
        EXPECT_GE(perCategory.value(QString::fromLatin1(category)), 2) << category;
    EXPECT_EQ(perCategory.size(), 11);
}
