// The client against the real helper and against a signed stand-in that misbehaves. This test program
// is signed as the application.

#include "Keyring.h"
#include "ProgramFiles.h"
#include "SlowProgramStart.h"

#include "account/StorageHelperClient.h"
#include "account/StorageHelperInstaller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace ProgramFiles;

namespace {

StorageRequest readRequest()
{
    StorageRequest request;
    request.operation = "read";
    return request;
}

class StorageHelperClientTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A copy of the stand-in playing `mode`.
    QString stand_in(const QString &name, const QByteArray &mode)
    {
        const QString program = dir.filePath(name);
        EXPECT_TRUE(copy(fakeHelper(), program));
        QFile file(program + QStringLiteral(".mode"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mode);
        return program;
    }
    static bool started(const QString &program) { return QFile::exists(program + QStringLiteral(".started")); }

    StorageReply perform(const QString &program, const StorageRequest &request = readRequest(),
                         std::chrono::milliseconds deadline = std::chrono::milliseconds(10'000))
    {
        StorageHelperClient::Options options;
        options.program = program;
        options.silentDeadline = deadline;
        options.interactiveDeadline = deadline;
        return StorageHelperClient::perform(request, options);
    }

    QTemporaryDir dir;
};

StorageReply failure(std::int32_t status)
{
    StorageReply reply;
    reply.status = status;
    return reply;
}

} // namespace

TEST_F(StorageHelperClientTest, aHelperThatFailsItsSignatureCheckIsNeverStarted)
{
    const QString tampered = stand_in(QStringLiteral("tampered"), "reply {\"version\":1,\"status\":0}");
    ASSERT_TRUE(tamper(tampered));
    const QString unsignedCopy = stand_in(QStringLiteral("unsigned"), "reply {\"version\":1,\"status\":0}");
    ASSERT_TRUE(unsign(unsignedCopy));
    const QString foreign = stand_in(QStringLiteral("foreign"), "reply {\"version\":1,\"status\":0}");
    ASSERT_TRUE(sign(foreign, QStringLiteral("app.harkwell.macos.storage"), dir.filePath(QStringLiteral("other.pem"))));
    const QString asApp = stand_in(QStringLiteral("as-app"), "reply {\"version\":1,\"status\":0}");
    ASSERT_TRUE(sign(asApp, QStringLiteral("app.harkwell.macos"), buildSigningKey()));

    for (const QString &program : {tampered, unsignedCopy, foreign, asApp, dir.filePath(QStringLiteral("missing"))}) {
        EXPECT_EQ(perform(program), failure(-25293)) << qPrintable(program);
        EXPECT_FALSE(started(program)) << qPrintable(program);
    }

    // The same stand-in, untouched, is started and answers.
    const QString sound = stand_in(QStringLiteral("sound"), "reply {\"version\":1,\"status\":0,\"value\":\"v\"}");
    StorageReply expected;
    expected.value = "v";
    EXPECT_EQ(perform(sound), expected);
    EXPECT_TRUE(started(sound));
}

TEST_F(StorageHelperClientTest, aHelperChangedInPlaceAfterARunIsNotStartedAgain)
{
    const QString program = stand_in(QStringLiteral("changed"), "reply {\"version\":1,\"status\":0,\"value\":\"v\"}");
    StorageReply expected;
    expected.value = "v";
    ASSERT_EQ(perform(program), expected);
    ASSERT_TRUE(QFile::remove(program + QStringLiteral(".started")));

    ASSERT_TRUE(tamper(program));
    EXPECT_EQ(perform(program), failure(-25293));
    EXPECT_FALSE(started(program));
}

TEST_F(StorageHelperClientTest, aHelperThatHangsIsEndedAtTheDeadline)
{
    const QString program = stand_in(QStringLiteral("hang"), "hang");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(perform(program, readRequest(), std::chrono::milliseconds(300)), failure(-25293));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(started(program));
}

TEST_F(StorageHelperClientTest, whatIsNotASoundReplyIsAnAuthenticationFailure)
{
    const struct Case {
        const char *mode;
        StorageReply expected;
    } cases[] = {
        {"reply {\"version\":2,\"status\":0}", failure(-25293)},
        {"reply {\"version\":1}", failure(-25293)},
        {"reply not json", failure(-25293)},
        {"exit 77", failure(-25293)},
        {"exit 64", failure(-25293)},
        {"reply {\"version\":1,\"status\":-25308}", failure(-25308)},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString program = stand_in(QStringLiteral("case%1").arg(i++), c.mode);
        EXPECT_EQ(perform(program), c.expected) << c.mode;
    }
}

// The answer is the reply, there as soon as the helper has closed its output; the helper's end is
// awaited on the side, and the ended helper does not stay behind as a zombie.
TEST_F(StorageHelperClientTest, theReplyIsTheAnswerWithoutWaitingForTheHelperToEnd)
{
    const QString program = stand_in(QStringLiteral("linger"), R"(linger {"version":1,"status":-25300})");
    EXPECT_EQ(perform(program), failure(-25300));

    QFile pidFile(program + QStringLiteral(".pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pidFile.readAll());
    const auto state = [&proc] {
        QFile stat(proc + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return QByteArray("gone");
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1);
    };
    EXPECT_NE(state(), "gone") << "the helper is still waiting to end";
    EXPECT_NE(state(), "Z");

    QFile release(program + QStringLiteral(".release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    QElapsedTimer waited;
    waited.start();
    while (state() != "gone" && waited.elapsed() < 10'000)
        QThread::msleep(10);
    EXPECT_EQ(state(), "gone") << "the ended helper was reaped";
}

TEST_F(StorageHelperClientTest, theHelperGetsOnlyWhatItNeedsToReachTheSecretService)
{
    qputenv("HKW_SECRET_LEAK", "x");
    const StorageReply reply = perform(stand_in(QStringLiteral("env"), "environment"));
    qunsetenv("HKW_SECRET_LEAK");
    ASSERT_TRUE(reply.value);
    QStringList names;
    for (const QString &entry : QString::fromStdString(*reply.value).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names.append(entry.section(QLatin1Char('='), 0, 0));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("XDG_RUNTIME_DIR")}));
}

TEST_F(StorageHelperClientTest, aRequestOverEightMebibytesIsNotSent)
{
    const QString program = stand_in(QStringLiteral("big"), "reply {\"version\":1,\"status\":0}");
    StorageRequest request;
    request.operation = "write";
    request.value = std::string(8388608, 'x');
    EXPECT_EQ(perform(program, request), failure(-25293));
    EXPECT_FALSE(started(program));
}

TEST_F(StorageHelperClientTest, theInstalledHelperAnswersFromTheSecretService)
{
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
    ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
    EXPECT_EQ(StorageHelperClient::perform(readRequest()), failure(-25300));

    StorageRequest write;
    write.operation = "write";
    write.value = "snapshot";
    EXPECT_EQ(StorageHelperClient::perform(write), failure(0));
    StorageReply expected;
    expected.value = "snapshot";
    EXPECT_EQ(StorageHelperClient::perform(readRequest()), expected);
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
}

// The program installs its helper beside its start; a request made meanwhile waits for the installation
// rather than finding no helper, or half of one.
TEST_F(StorageHelperClientTest, aRequestMadeWhileTheHelperIsBeingInstalledWaitsForIt)
{
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("fresh"))));
    StorageHelperInstaller::installFromBundleInBackground();
    const StorageReply reply = StorageHelperClient::perform(readRequest());
    StorageHelperInstaller::waitForBackgroundInstallation();
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(reply, failure(-25300));
}

// A helper whose start returns before it runs (for a moment /proc/<pid>/exe still names this program)
// is checked once it runs, not taken for a foreign program and ended.
TEST_F(StorageHelperClientTest, theInstalledHelperAnswersWhenItRunsOnlyAfterItsStartReturned)
{
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
    ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
    SlowProgramStart::Armed slow(std::chrono::milliseconds(200));

    StorageRequest write;
    write.operation = "write";
    write.value = "snapshot";
    EXPECT_EQ(StorageHelperClient::perform(write), failure(0));
    StorageReply expected;
    expected.value = "snapshot";
    EXPECT_EQ(StorageHelperClient::perform(readRequest()), expected);
    EXPECT_EQ(slow.starts(), 2);
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
}

// The file that runs must be the file checked before the start: one put in its place while the start
// is under way is ended before it is handed anything.
TEST_F(StorageHelperClientTest, aHelperReplacedWhileItStartsIsRefused)
{
    const struct Case {
        const char *name;
        bool (*alter)(const QString &path);
    } cases[] = {
        {"another signed copy", [](const QString &) { return true; }},
        {"a tampered copy", [](const QString &path) { return tamper(path); }},
    };
    for (const Case &c : cases) {
        const QString program = stand_in(QStringLiteral("replaced"), "reply {\"version\":1,\"status\":0,\"value\":\"v\"}");
        const QString replacement = dir.filePath(QStringLiteral("replacement"));
        ASSERT_TRUE(copy(fakeHelper(), replacement));
        ASSERT_TRUE(c.alter(replacement)) << c.name;
        bool replaced = false;
        SlowProgramStart::Armed slow(std::chrono::milliseconds(200), [&](pid_t) {
            replaced = ::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(program).constData()) == 0;
        });

        EXPECT_EQ(perform(program), failure(-25293)) << c.name;
        EXPECT_TRUE(replaced) << c.name;
        EXPECT_EQ(slow.starts(), 1) << c.name;
    }
}
