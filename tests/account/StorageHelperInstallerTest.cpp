#include "ProgramFiles.h"

#include "account/StorageHelperInstaller.h"
#include "storage-helper/StorageIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ProgramFiles;
using Outcome = StorageHelperInstaller::Outcome;

namespace {

class StorageHelperInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bundled = dir.filePath(QStringLiteral("bundle/PealmarkStorage"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("bundle"))));
        ASSERT_TRUE(copy(realHelper(), bundled));
        folder = dir.filePath(QStringLiteral("data/Pealmark/Storage"));
        target = folder + QStringLiteral("/PealmarkStorage");
    }

    Outcome install(const QString &revision)
    {
        return StorageHelperInstaller::install(bundled, revision, folder, [](int fd) {
            return StorageIdentity::validateFile(fd, StorageIdentity::helperID);
        });
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat info{};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }

    QTemporaryDir dir;
    QString bundled, folder, target;
};

} // namespace

TEST_F(StorageHelperInstallerTest, installsOnceAndThenKeepsTheCurrentCopy)
{
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::installed);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data/Pealmark"))), 0700u);
    EXPECT_EQ(modeOf(target), 0700u);
    EXPECT_EQ(contents(folder + QStringLiteral("/source.sha256")), "rev1\n");
    EXPECT_EQ(contents(target), contents(bundled));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("PealmarkStorage"), QStringLiteral("source.sha256")}));

    const QDateTime installedAt = QFileInfo(target).lastModified();
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::current);
    EXPECT_EQ(QFileInfo(target).lastModified(), installedAt);

    struct stat before{};
    ::stat(QFile::encodeName(target).constData(), &before);
    EXPECT_EQ(install(QStringLiteral("rev2")), Outcome::installed);
    struct stat after{};
    ::stat(QFile::encodeName(target).constData(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by a new file, not rewritten in place";
    EXPECT_EQ(contents(folder + QStringLiteral("/source.sha256")), "rev2\n");
}

TEST_F(StorageHelperInstallerTest, aMissingOrTamperedInstalledCopyIsInstalledAgain)
{
    ASSERT_EQ(install(QStringLiteral("rev1")), Outcome::installed);
    ASSERT_TRUE(tamper(target));
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::installed);
    EXPECT_EQ(contents(target), contents(bundled));
    ASSERT_TRUE(QFile::remove(target));
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::installed);
    EXPECT_TRUE(StorageIdentity::validateHelper(target.toStdString()));
}

TEST_F(StorageHelperInstallerTest, refusesWhatItCannotTrust)
{
    EXPECT_EQ(install(QStringLiteral("")), Outcome::failed);
    EXPECT_FALSE(QFileInfo::exists(folder));

    ASSERT_EQ(install(QStringLiteral("rev1")), Outcome::installed);
    const QByteArray installed = contents(target);
    ASSERT_TRUE(unsign(bundled));
    EXPECT_EQ(install(QStringLiteral("rev2")), Outcome::failed);
    EXPECT_EQ(contents(target), installed) << "the installed helper is left as it was";
    EXPECT_EQ(contents(folder + QStringLiteral("/source.sha256")), "rev1\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(StorageHelperInstallerTest, symbolicLinksInPlaceOfTheFoldersAreRefused)
{
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data/Pealmark"))));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::failed);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("data/Pealmark"))).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("data/Pealmark"))));
    EXPECT_EQ(install(QStringLiteral("rev1")), Outcome::failed);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(StorageHelperInstallerTest, installsFromTheResourceTree)
{
    const QString resources = dir.filePath(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/Helpers")));
    ASSERT_TRUE(copy(realHelper(), resources + QStringLiteral("/Helpers/PealmarkStorage")));
    QFile revision(resources + QStringLiteral("/StorageHelper.sha256"));
    ASSERT_TRUE(revision.open(QIODevice::WriteOnly));
    revision.write("  abc123 \n\n");
    revision.close();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
    const Outcome first = StorageHelperInstaller::installFromBundle(resources);
    const Outcome second = StorageHelperInstaller::installFromBundle(resources);
    ASSERT_TRUE(QFile::remove(resources + QStringLiteral("/StorageHelper.sha256")));
    const Outcome noRevision = StorageHelperInstaller::installFromBundle(resources);
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(first, Outcome::installed);
    EXPECT_EQ(second, Outcome::current);
    EXPECT_EQ(noRevision, Outcome::failed);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("xdg/Pealmark/Storage/source.sha256"))), "abc123\n");
}
