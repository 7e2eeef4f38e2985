// The storage helper run for real: this test program is signed as the application, so the helper
// accepts it as its parent, and it works on the test session's Secret Service.

#include "Keyring.h"
#include "ProgramFiles.h"

#include "platform/ProgramSignature.h"
#include "storage-helper/SecretServiceSession.h"
#include "storage-helper/StorageIdentity.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ProgramFiles;

namespace {

int openFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

std::optional<ProgramSignature::Signed> verifyFile(const QString &path, const ProgramSignature::PublicKey *key)
{
    const int fd = openFile(path);
    auto carried = ProgramSignature::verify(fd, key);
    ::close(fd);
    return carried;
}

class StorageHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
    }
    void TearDown() override { Keyring::clear(Keyring::helperService, Keyring::itemAccount); }

    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

TEST(ProgramSignatureTest, theBuildSignsEveryProgramWithOneKeyAndItsOwnIdentifier)
{
    const auto own = ProgramSignature::ownKey();
    ASSERT_TRUE(own) << "the test program is signed";
    const auto helper = verifyFile(realHelper(), &*own);
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->identifier, "app.harkwell.macos.storage");
    EXPECT_EQ(helper->publicKey, *own);
    EXPECT_TRUE(StorageIdentity::validateHelper(realHelper().toStdString()));
    EXPECT_TRUE(StorageIdentity::validateProcess(::getpid(), StorageIdentity::appID));
    EXPECT_FALSE(StorageIdentity::validateProcess(::getpid(), StorageIdentity::helperID));
}

TEST_F(StorageHelperTest, aPeerPassesOnlyWithTheCheckersKeyTheRightIdentifierAndAnUntouchedFile)
{
    ASSERT_TRUE(copy(realHelper(), path("copy")));
    ASSERT_TRUE(copy(realHelper(), path("tampered")));
    ASSERT_TRUE(tamper(path("tampered")));
    ASSERT_TRUE(copy(realHelper(), path("unsigned")));
    ASSERT_TRUE(unsign(path("unsigned")));
    ASSERT_TRUE(copy(realHelper(), path("other-key")));
    ASSERT_TRUE(sign(path("other-key"), QStringLiteral("app.harkwell.macos.storage"), path("other.pem")));
    ASSERT_TRUE(copy(realHelper(), path("other-identifier")));
    ASSERT_TRUE(sign(path("other-identifier"), QStringLiteral("app.harkwell.macos.other"), buildSigningKey()));
    QFile text(path("text"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("#!/bin/sh\nexit 0\n");
    text.close();

    const struct Case {
        const char *file;
        bool valid;
    } cases[] = {
        {"copy", true},
        {"tampered", false},
        {"unsigned", false},
        {"other-key", false},        // verifies under its own key, not under ours
        {"other-identifier", false},
        {"text", false},
        {"missing", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StorageIdentity::validateHelper(path(QString::fromLatin1(c.file)).toStdString()), c.valid) << c.file;

    EXPECT_TRUE(verifyFile(path("other-key"), nullptr)) << "a sound signature under another key";
    EXPECT_FALSE(StorageIdentity::validateHelper(std::string()));
    EXPECT_FALSE(StorageIdentity::validateProcess(0, StorageIdentity::appID));
    EXPECT_FALSE(StorageIdentity::validateProcess(1, StorageIdentity::appID));
}

TEST_F(StorageHelperTest, aFileThatChangesAfterItsCheckIsCheckedAgain)
{
    const QString helper = path(QStringLiteral("helper"));
    ASSERT_TRUE(copy(realHelper(), helper));
    // A file's digest is kept only once its change time lies a few seconds back.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    const std::string file = helper.toStdString();
    ASSERT_TRUE(StorageIdentity::validateHelper(file));
    const QByteArray original = contents(helper);

    // Changed in place: the same inode and size, and the modification time set back as it was.
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(tamper(helper));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    EXPECT_FALSE(StorageIdentity::validateHelper(file));
    EXPECT_FALSE(StorageIdentity::validateHelper(file)) << "a refusal is not forgotten";

    // Mended in place, it passes again.
    QFile mend(helper);
    ASSERT_TRUE(mend.open(QIODevice::ReadWrite));
    ASSERT_EQ(mend.write(original), original.size());
    mend.close();
    EXPECT_TRUE(StorageIdentity::validateHelper(file));
}

TEST_F(StorageHelperTest, requestsGiveTheirExitStatusesAndReplies)
{
    const QByteArray read = R"({"version":1,"operation":"read","allowInteraction":false})";
    const struct Case {
        const char *name;
        QByteArray input;
        int exitCode;
        QByteArray reply; // empty: nothing written
    } cases[] = {
        {"empty input", "", 64, ""},
        {"not JSON", "read", 64, ""},
        {"version 2", R"({"version":2,"operation":"read","allowInteraction":false})", 64, ""},
        {"no allowInteraction", R"({"version":1,"operation":"read"})", 64, ""},
        {"write without value", R"({"version":1,"operation":"write","allowInteraction":false})", 64, ""},
        {"capitalised operation", R"({"version":1,"operation":"Read","allowInteraction":false})", 64, ""},
        {"unknown operation", R"({"version":1,"operation":"delete","allowInteraction":false})", 64, ""},
        {"read before any write", read, 0, R"({"version":1,"status":-25300})"},
        {"first write", R"({"version":1,"operation":"write","value":"één","allowInteraction":false})", 0,
         R"({"version":1,"status":0})"},
        {"read back", read, 0, R"({"version":1,"status":0,"value":"één"})"},
        {"replace", R"({"version":1,"operation":"write","value":"two","allowInteraction":false})", 0,
         R"({"version":1,"status":0})"},
        {"read the replacement", read, 0, R"({"version":1,"status":0,"value":"two"})"},
        // An older item of the application, by its account; the helper's own item is not one.
        {"older item without account", R"({"version":1,"operation":"read-legacy","allowInteraction":false})", 64, ""},
        {"older item", R"({"version":1,"operation":"read-legacy","value":"refreshToken","allowInteraction":false})", 0,
         R"({"version":1,"status":0,"value":"old-token"})"},
        {"older item of another account",
         R"({"version":1,"operation":"read-legacy","value":"accessToken","allowInteraction":false})", 0,
         R"({"version":1,"status":-25300})"},
        {"the helper's item is no older item",
         R"({"version":1,"operation":"read-legacy","value":"protected-state-v1","allowInteraction":false})", 0,
         R"({"version":1,"status":-25300})"},
    };
    ASSERT_TRUE(Keyring::store(Keyring::appService, QStringLiteral("refreshToken"), "old-token"));
    for (const Case &c : cases) {
        const ProgramRun result = run(realHelper(), c.input);
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.reply) << c.name;
    }
    Keyring::clear(Keyring::appService, QStringLiteral("refreshToken"));
}

TEST_F(StorageHelperTest, theFirstWriteCreatesTheItemThatOtherProgramsOfTheUserSee)
{
    EXPECT_FALSE(Keyring::lookupWithSecretTool(Keyring::helperService, Keyring::itemAccount));
    const ProgramRun result = run(realHelper(), R"({"version":1,"operation":"write","value":"{\"version\":1}","allowInteraction":false})");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Keyring::lookupWithSecretTool(Keyring::helperService, Keyring::itemAccount), QByteArray(R"({"version":1})"));
}

TEST_F(StorageHelperTest, aWriteReplacesTheOneItemWhoeverMadeIt)
{
    const QByteArray read = R"({"version":1,"operation":"read","allowInteraction":false})";
    // Made by another program through a schema, so it carries one attribute more than the helper's own.
    ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, "old"));
    for (const char *value : {"one", "two"}) {
        const ProgramRun written = run(realHelper(), QByteArray(R"({"version":1,"operation":"write","value":")") + value
                                                         + R"(","allowInteraction":false})");
        EXPECT_EQ(written.output, R"({"version":1,"status":0})") << value;
        EXPECT_EQ(Keyring::count(Keyring::helperService, Keyring::itemAccount), 1) << value;
        EXPECT_EQ(run(realHelper(), read).output, QByteArray(R"({"version":1,"status":0,"value":")") + value + R"("})")
            << value;
    }
}

// Every silent session has its own key agreement. A key derived unlike the service's in even one session
// in a few hundred (a shared secret that starts with a zero byte, say) is refused or stores garbage, and
// shows here. The sessions share one connection: gnome-keyring 42 does not survive thousands of
// connections coming and going at this pace.
TEST_F(StorageHelperTest, aSilentWriteThroughAFreshSessionIsReadBackEveryTime)
{
    const std::string service = Keyring::helperService.toStdString();
    const std::string account = Keyring::itemAccount.toStdString();
    int failures = 0;
    SecretServiceSession session;
    for (int i = 0; i < 2000 && failures < 5; ++i) {
        // Lengths from 0 to 40 bytes, across the cipher's 16-byte blocks.
        const std::string value(std::size_t(i % 41), char('a' + i % 26));
        session.close();
        ASSERT_TRUE(session.open()) << i;
        if (!session.replace(service, account, service, value)) {
            ADD_FAILURE() << "write " << i << " was refused";
            ++failures;
        } else if (const auto stored = Keyring::lookup(Keyring::helperService, Keyring::itemAccount);
                   stored != QByteArray::fromStdString(value)) {
            ADD_FAILURE() << "write " << i << " reads back as " << (stored ? stored->toHex().toStdString() : "nothing");
            ++failures;
        }
    }
    EXPECT_EQ(Keyring::count(Keyring::helperService, Keyring::itemAccount), 1);
}

// The silent road finds nothing where it must not: no item, another account's item, a locked
// collection. Each is left to the long road, which tells the cases apart.
TEST_F(StorageHelperTest, aSilentReadFindsOnlyTheOpenItemOfItsAccount)
{
    const std::string service = Keyring::helperService.toStdString();
    std::string value;
    SecretServiceSession none;
    EXPECT_FALSE(none.read(service, Keyring::itemAccount.toStdString(), value));

    ASSERT_TRUE(Keyring::store(Keyring::helperService, QStringLiteral("another-account"), "other"));
    SecretServiceSession other;
    EXPECT_FALSE(other.read(service, Keyring::itemAccount.toStdString(), value));
    Keyring::clear(Keyring::helperService, QStringLiteral("another-account"));

    ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, "kept"));
    ASSERT_TRUE(Keyring::lockDefault());
    SecretServiceSession whileLocked;
    const bool readWhileLocked = whileLocked.read(service, Keyring::itemAccount.toStdString(), value);
    ASSERT_TRUE(Keyring::unlockDefault());
    EXPECT_FALSE(readWhileLocked);
    SecretServiceSession open;
    EXPECT_TRUE(open.read(service, Keyring::itemAccount.toStdString(), value));
    EXPECT_EQ(value, "kept");
}

TEST_F(StorageHelperTest, inputIsLimitedToEightMebibytes)
{
    const QByteArray head = R"({"version":1,"operation":"write","allowInteraction":false,"value":")";
    const QByteArray tail = R"("})";
    QByteArray exact = head + QByteArray(8388608 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), 8388608);
    const ProgramRun accepted = run(realHelper(), exact);
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(accepted.output, R"({"version":1,"status":0})");

    QByteArray over = head + QByteArray(8388609 - head.size() - tail.size(), 'x') + tail;
    const ProgramRun refused = run(realHelper(), over);
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_TRUE(refused.output.isEmpty());
}

TEST_F(StorageHelperTest, theItemIsReadAsUtf8Text)
{
    const struct Case {
        const char *name;
        QByteArray stored;
        int exitCode;
        QByteArray reply;
    } cases[] = {
        // There, but not text: said apart from an item that cannot be reached.
        {"not UTF-8", QByteArray("\xff\xfe bad", 6), 0, R"({"version":1,"status":-26275})"},
        {"an encoded surrogate", "a\xed\xa0\x80", 0, R"({"version":1,"status":-26275})"},
        {"an initial byte-order mark", "\xef\xbb\xbf{}", 0, R"({"version":1,"status":0,"value":"{}"})"},
        {"a null character", QByteArray("a\0b", 3), 0, R"({"version":1,"status":0,"value":"a\u0000b"})"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, c.stored)) << c.name;
        const ProgramRun result = run(realHelper(), R"({"version":1,"operation":"read","allowInteraction":false})");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.reply) << c.name;
    }
}

// An item that cannot be used is set aside: kept as it is under the account the application gives, so
// that the next read finds none and the next write makes a fresh one beside it.
TEST_F(StorageHelperTest, anItemSetAsideIsKeptUnderAnotherAccount)
{
    const QString aside = QStringLiteral("protected-state-v1 set aside 2026-12-18T10:00:00Z");
    const QByteArray setAside = R"({"version":1,"operation":"set-aside","value":"protected-state-v1 set aside 2026-12-18T10:00:00Z","allowInteraction":false})";
    const QByteArray stored("\xff\xfe not text", 11);
    ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, stored));

    const ProgramRun result = run(realHelper(), setAside);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, R"({"version":1,"status":0})");
    EXPECT_EQ(Keyring::lookup(Keyring::helperService, aside), stored);
    EXPECT_EQ(Keyring::count(Keyring::helperService, Keyring::itemAccount), 0);
    EXPECT_EQ(run(realHelper(), R"({"version":1,"operation":"read","allowInteraction":false})").output,
              R"({"version":1,"status":-25300})");
    EXPECT_EQ(run(realHelper(), setAside).output, R"({"version":1,"status":-25300})") << "nothing left to set aside";

    for (const QByteArray &refused : {QByteArray(R"({"version":1,"operation":"set-aside","allowInteraction":false})"),
                                      QByteArray(R"({"version":1,"operation":"set-aside","value":"","allowInteraction":false})"),
                                      QByteArray(R"({"version":1,"operation":"set-aside","value":"protected-state-v1","allowInteraction":false})")})
        EXPECT_EQ(run(realHelper(), refused).exitCode, 64) << refused.constData();
    Keyring::clear(Keyring::helperService, aside);
}

TEST_F(StorageHelperTest, aLockedCollectionAnswersWithoutAsking)
{
    const QByteArray read = R"({"version":1,"operation":"read","allowInteraction":false})";
    const QByteArray write = R"({"version":1,"operation":"write","value":"x","allowInteraction":false})";

    ASSERT_TRUE(Keyring::lockDefault());
    const ProgramRun lockedRead = run(realHelper(), read, 10000);
    const ProgramRun lockedWrite = run(realHelper(), write, 10000);
    ASSERT_TRUE(Keyring::unlockDefault());
    EXPECT_EQ(lockedRead.exitCode, 0);
    EXPECT_EQ(lockedRead.output, R"({"version":1,"status":-25308})");
    EXPECT_EQ(lockedWrite.output, R"({"version":1,"status":-25308})");

    EXPECT_FALSE(Keyring::lookupWithSecretTool(Keyring::helperService, Keyring::itemAccount));
}

TEST_F(StorageHelperTest, withoutTheSessionBusTheSecretServiceIsNotAvailable)
{
    QProcess helper;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("no-bus"));
    helper.setProcessEnvironment(environment);
    helper.start(realHelper(), {});
    helper.write(R"({"version":1,"operation":"read","allowInteraction":false})");
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(helper.readAllStandardOutput(), R"({"version":1,"status":-25291})");
    EXPECT_TRUE(helper.readAllStandardError().isEmpty());
}

TEST_F(StorageHelperTest, startedByAnyOtherParentTheHelperEndsWith77BeforeReadingItsInput)
{
    // The shell stays the helper's parent; the helper's input stays open and empty, so a helper that
    // read it would never end.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\"; echo \"status $?\""), realHelper()});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.readAllStandardOutput(), "status 77\n");
    shell.closeWriteChannel();
}

TEST_F(StorageHelperTest, anUnsignedOrForeignHelperTrustsNoParent)
{
    ASSERT_TRUE(copy(realHelper(), path("unsigned")));
    ASSERT_TRUE(unsign(path("unsigned")));
    ASSERT_TRUE(copy(realHelper(), path("foreign")));
    ASSERT_TRUE(sign(path("foreign"), QStringLiteral("app.harkwell.macos.storage"), path("other.pem")));
    const QByteArray read = R"({"version":1,"operation":"read","allowInteraction":false})";
    for (const char *name : {"unsigned", "foreign"}) {
        const ProgramRun result = run(path(QString::fromLatin1(name)), read, 10000);
        EXPECT_EQ(result.exitCode, 77) << name;
        EXPECT_TRUE(result.output.isEmpty()) << name;
    }
}

TEST(StorageRecordsTest, codeAsTheProtocolSays)
{
    StorageRequest request;
    request.operation = "read";
    EXPECT_EQ(encodeRequest(request), R"({"version":1,"operation":"read","allowInteraction":false})");
    request.operation = "write";
    request.value = "v\u00e9\n";
    request.allowInteraction = true;
    EXPECT_EQ(encodeRequest(request), "{\"version\":1,\"operation\":\"write\",\"value\":\"v\u00e9\\n\",\"allowInteraction\":true}");
    EXPECT_EQ(decodeRequest(encodeRequest(request)), request);

    StorageReply reply;
    reply.status = -25300;
    EXPECT_EQ(encodeReply(reply), R"({"version":1,"status":-25300})");
    reply.status = 0;
    reply.value = std::string("a\0b", 3);
    EXPECT_EQ(encodeReply(reply), R"({"version":1,"status":0,"value":"a\u0000b"})");
    reply.value = "\xff";
    EXPECT_EQ(encodeReply(reply), std::nullopt) << "a value that is not UTF-8 has no reply";
}

TEST(StorageRecordsTest, decodeOnlyWhatHasTheShapeOfARecord)
{
    const struct Case {
        const char *text;
        std::optional<int> version; // absent: not a request
    } requests[] = {
        {R"({"version":1,"operation":"read","allowInteraction":false})", 1},
        {R"({"version":1.0,"operation":"read","allowInteraction":false,"value":null})", 1},
        {R"({"version":2,"operation":"read","allowInteraction":false,"extra":[1]})", 2},
        {R"({"version":1.5,"operation":"read","allowInteraction":false})", std::nullopt},
        {R"({"version":4294967297,"operation":"read","allowInteraction":false})", std::nullopt},
        {R"({"version":null,"operation":"read","allowInteraction":false})", std::nullopt},
        {R"({"version":"1","operation":"read","allowInteraction":false})", std::nullopt},
        {R"({"version":1,"operation":7,"allowInteraction":false})", std::nullopt},
        {R"({"version":1,"operation":"read","allowInteraction":0})", std::nullopt},
        {R"({"version":1,"operation":"write","allowInteraction":false,"value":5})", std::nullopt},
        {R"({"version":1,"operation":"read"})", std::nullopt},
        {R"([{"version":1,"operation":"read","allowInteraction":false}])", std::nullopt},
        {R"({"version":1,"operation":"read","allowInteraction":false} x)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : requests) {
        const std::optional<StorageRequest> request = decodeRequest(c.text);
        EXPECT_EQ(request.has_value(), c.version.has_value()) << c.text;
        if (request && c.version) {
            EXPECT_EQ(request->version, *c.version) << c.text;
        }
    }

    StorageReply found;
    found.value = "v";
    EXPECT_EQ(decodeReply(R"({"version":1,"status":0,"value":"v"})"), found);
    StorageReply notFound;
    notFound.status = -25300;
    EXPECT_EQ(decodeReply(R"({"version":1,"status":-25300.0,"value":null})"), notFound);
    for (const char *text : {R"({"version":1})", R"({"version":1,"status":4294967296})",
                             R"({"version":1,"status":-2147483649})", R"({"version":1,"status":0,"value":false})",
                             R"({"status":0})", "null"})
        EXPECT_EQ(decodeReply(text), std::nullopt) << text;
}

// Records are written and read in one pass where their texts are ASCII, and must come out exactly as
// the general JSON writer and reader make them; everything else is left to those.
TEST(StorageRecordsTest, theOnePassFormIsTheGeneralOne)
{
    std::string everyAscii;
    for (int c = 0; c < 128; ++c)
        everyAscii.push_back(char(c));
    const std::string values[] = {"", "plain", R"({"state":"a\\b","n":[1,2]})", everyAscii, "caf\u00e9",
                                  std::string("a\0b", 3), "\xff", std::string(100000, 'x') + '"'};
    for (const std::string &value : values) {
        StorageRequest request;
        request.operation = "write";
        request.value = value;
        request.allowInteraction = value.size() % 2 == 1;
        nlohmann::ordered_json general = {{"version", 1}, {"operation", "write"}, {"value", value},
                                          {"allowInteraction", request.allowInteraction}};
        const std::string encoded = encodeRequest(request);
        EXPECT_EQ(encoded, general.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << value.size();
        if (value != "\xff") {
            EXPECT_EQ(decodeRequest(encoded), request) << value.size();
        }

        StorageReply reply;
        reply.status = -25300;
        reply.value = value;
        general = {{"version", 1}, {"status", -25300}, {"value", value}};
        const std::optional<std::string> replied = encodeReply(reply);
        if (value == "\xff") {
            EXPECT_EQ(replied, std::nullopt);
            continue;
        }
        EXPECT_EQ(replied, general.dump()) << value.size();
        EXPECT_EQ(decodeReply(general.dump()), reply) << value.size();
    }

    const auto write = [](std::string value, bool allow) {
        StorageRequest request;
        request.operation = "write";
        request.value = std::move(value);
        request.allowInteraction = allow;
        return std::optional<StorageRequest>(request);
    };
    const struct Case {
        const char *text;
        std::optional<StorageRequest> request;
    } requests[] = {
        {R"({"version":1,"operation":"write","value":"a\/b\u0041\u001F\u00e9","allowInteraction":false})",
         write("a/bA\x1f\u00e9", false)},
        {R"({"version":1,"operation":"write","value":"\ud83d\ude00","allowInteraction":true})", write("\U0001F600", true)},
        {R"({"version":1,"operation":"write","value":"x","allowInteraction":true} )", write("x", true)},
        {R"({"version":1,"operation":"write","allowInteraction":true,"value":"x"})", write("x", true)},
        {R"({"version":1,"operation":"write","value":"x","allowInteraction":true,"value":"y"})", write("y", true)},
        {R"({"version":1,"operation":"write","value":"x","allowInteraction":true}x)", std::nullopt},
        {R"({"version":1,"operation":"write","value":"x","allowInteraction":true)", std::nullopt},
        {R"({"version":1,"operation":"write","value":"x\q","allowInteraction":true})", std::nullopt},
        {R"({"version":1,"operation":"write","value":"x\u12","allowInteraction":true})", std::nullopt},
        {"{\"version\":1,\"operation\":\"write\",\"value\":\"a\nb\",\"allowInteraction\":true}", std::nullopt},
        {"{\"version\":1,\"operation\":\"write\",\"value\":\"\xff\",\"allowInteraction\":true}", std::nullopt},
    };
    for (const Case &c : requests)
        EXPECT_EQ(decodeRequest(c.text), c.request) << c.text;

    const auto status = [](std::int32_t code) {
        StorageReply reply;
        reply.status = code;
        return std::optional<StorageReply>(reply);
    };
    const struct ReplyCase {
        const char *text;
        std::optional<StorageReply> reply;
    } replies[] = {
        {R"({"version":1,"status":-2147483648})", status(INT32_MIN)},
        {R"({"version":1,"status":2147483647})", status(INT32_MAX)},
        {R"({"version":1,"status":1e2})", status(100)},
        {R"({"version":1,"status":2147483648})", std::nullopt},
        {R"({"version":1,"status":99999999999})", std::nullopt},
        {R"({"version":1,"status":007})", std::nullopt},
        {R"({"version":1,"status":-})", std::nullopt},
        {R"({"version":1,"status":0,"value":"a"})", [] {
             StorageReply reply;
             reply.value = "a";
             return std::optional<StorageReply>(reply);
         }()},
        {R"({"version":1,"status":0,"value":"a"} extra)", std::nullopt},
    };
    for (const ReplyCase &c : replies)
        EXPECT_EQ(decodeReply(c.text), c.reply) << c.text;
}
