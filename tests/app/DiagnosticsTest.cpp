#include "app/Diagnostics.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/Coro.h"
#include "support/RenamesInto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString diagnosticsFolder()
{
    return Paths::dataDir() + QStringLiteral("/Diagnostics");
}

QString fileOf(const QString &account)
{
    return diagnosticsFolder() + QLatin1Char('/') + Diagnostics::fileName(account);
}

Json readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return json::parse(f.readAll());
}

class DiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir(diagnosticsFolder()).removeRecursively(); }
    ManualClock clock;
};

} // namespace

TEST_F(DiagnosticsTest, NothingIsKeptWithoutAnAccountOrWithAnUnknownCode)
{
    Diagnostics log(clock);
    log.record(QStringLiteral("captured"));
    EXPECT_TRUE(log.entries().isEmpty());
    log.selectAccount(QStringLiteral("acct-1"));
    log.record(QStringLiteral("made_up"));
    EXPECT_TRUE(log.entries().isEmpty());
    log.waitForWrites();
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("acct-1"))));
}

TEST_F(DiagnosticsTest, Throttling)
{
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-1"));
    const auto received = QStringLiteral("received");
    log.record(received, QStringLiteral("r1"));
    clock.advance(4.9);
    log.record(received, QStringLiteral("r1"));
    EXPECT_EQ(log.entries().size(), 1);
    clock.advance(0.1); // exactly 5 s after the kept one
    log.record(received, QStringLiteral("r1"));
    EXPECT_EQ(log.entries().size(), 2);

    // A routine code repeated every 10 s is kept at 0, 300, 600 s: dropped repeats do not push the window.
    const auto captured = QStringLiteral("captured");
    int kept = 0;
    for (int t = 0; t <= 600; t += 10) {
        const auto before = log.entries().size();
        log.record(captured, QStringLiteral("w1"), 3);
        kept += int(log.entries().size() - before);
        clock.advance(10);
    }
    EXPECT_EQ(kept, 3);

    // Events that differ only in count are different; absent count and -1 throttle each other.
    log.record(captured, QStringLiteral("w2"), 3);
    log.record(captured, QStringLiteral("w2"), 4);
    log.record(captured, QStringLiteral("w2"));
    log.record(captured, QStringLiteral("w2"), -1);
    EXPECT_EQ(kept + 2 + 3, log.entries().size());
}

TEST_F(DiagnosticsTest, TraceTakesTheWatcherOfItsNewestEntry)
{
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-1"));
    log.record(QStringLiteral("received"), QStringLiteral("r1"), std::nullopt, QStringLiteral("t1"));
    log.record(QStringLiteral("queued"), std::nullopt, std::nullopt, QStringLiteral("t1"));
    EXPECT_EQ(log.entries().last().monitorID, QStringLiteral("r1"));

    log.record(QStringLiteral("received"), QStringLiteral("r2"), std::nullopt, QStringLiteral("t2"));
    log.record(QStringLiteral("muted"), std::nullopt, 1, QStringLiteral("t2"));
    // The newest entry of t2 now has a watcher; make a newer one without.
    log.record(QStringLiteral("queued"), std::nullopt, std::nullopt, QStringLiteral("t3"));
    log.record(QStringLiteral("audio_started"), std::nullopt, std::nullopt, QStringLiteral("t3"));
    EXPECT_FALSE(log.entries().last().monitorID);
}

TEST_F(DiagnosticsTest, KeepsTheNewest200InMemoryAndInTheFile)
{
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-1"));
    for (int i = 0; i < 201; ++i)
        log.record(QStringLiteral("matched"), QStringLiteral("w"), i);
    ASSERT_EQ(log.entries().size(), 200);
    EXPECT_EQ(log.entries().first().count, 1);
    log.waitForWrites();
    const Json file = readFile(fileOf(QStringLiteral("acct-1")));
    ASSERT_TRUE(file.is_array());
    EXPECT_EQ(file.size(), 200u);
    EXPECT_EQ(file.front()["count"], 1);
    EXPECT_EQ(file.front()["id"].get<std::string>().size(), 36u);
    EXPECT_TRUE(file.front()["date"].is_number_float());
    EXPECT_FALSE(file.front().contains("traceID"));

    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(fileOf(QStringLiteral("acct-1"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(diagnosticsFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Identifiers come from outside: each is kept to a bounded length, and the file never grows past what
// loading it accepts, whatever they hold.
TEST_F(DiagnosticsTest, OutsideIdentifiersAreBoundedAndTheFileStaysUnderItsCap)
{
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-1"));
    const QString noise(5000, QChar(0x01)); // each written as six bytes
    const auto id = [&noise](int i) { return QString::number(i) + noise; };
    for (int i = 0; i < 200; ++i)
        log.record(QStringLiteral("matched"), id(i), std::nullopt, id(i), id(i));
    ASSERT_EQ(log.entries().size(), 200);
    EXPECT_EQ(log.entries().last().monitorID, id(199).left(Diagnostics::maxIdLength));
    EXPECT_EQ(log.entries().last().traceID, id(199).left(Diagnostics::maxIdLength));
    EXPECT_EQ(log.entries().last().soundID, id(199).left(Diagnostics::maxIdLength));
    log.waitForWrites();
    EXPECT_LE(QFileInfo(fileOf(QStringLiteral("acct-1"))).size(), Diagnostics::maxFileBytes);

    // What was written loads again: the newest entries.
    log.selectAccount(std::nullopt);
    log.selectAccount(QStringLiteral("acct-1"));
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().last().traceID, id(199).left(Diagnostics::maxIdLength));
}

TEST_F(DiagnosticsTest, FilesPerAccountReloadOnSwitch)
{
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("a"));
    log.record(QStringLiteral("matched"), QStringLiteral("w1"));
    log.waitForWrites();
    const Diagnostics::Entry kept = log.entries().first();

    log.selectAccount(QStringLiteral("b"));
    EXPECT_TRUE(log.entries().isEmpty());
    log.record(QStringLiteral("received"), QStringLiteral("r9"));
    log.waitForWrites();

    log.selectAccount(QStringLiteral("a"));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().id, kept.id);
    EXPECT_EQ(log.entries().first().date, kept.date);
    EXPECT_EQ(log.entries().first().monitorID, QStringLiteral("w1"));

    // Selecting the same account does not reload: a change on disk is not seen.
    QFile::remove(fileOf(QStringLiteral("a")));
    log.selectAccount(QStringLiteral("a"));
    EXPECT_EQ(log.entries().size(), 1);

    log.selectAccount(std::nullopt);
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_TRUE(log.file().isEmpty());
}

TEST_F(DiagnosticsTest, LoadingFiltersUnknownCodesAndRejectsBadFiles)
{
    Paths::ensurePrivateDir(diagnosticsFolder());
    struct Case { const char *content; int loaded; };
    const Case cases[] = {
        {R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":10.5,"code":"matched"},)"
         R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","date":11,"code":"gone","count":null}])", 1},
        {R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","code":"matched"}])", 0},
        {"not json", 0},
        {R"({"id":"x"})", 0},
    };
    for (const auto &c : cases) {
        QFile f(fileOf(QStringLiteral("acct-x")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        Diagnostics log(clock);
        log.selectAccount(QStringLiteral("acct-x"));
        EXPECT_EQ(log.entries().size(), c.loaded) << c.content;
        EXPECT_FALSE(log.storageFailed());
    }
    // An oversized file is not read.
    QFile f(fileOf(QStringLiteral("acct-x")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":1,"code":"matched"})") + QByteArray(260'000, ' ') + "]");
    f.close();
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-x"));
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(DiagnosticsTest, StorageFailures)
{
    // The Diagnostics folder cannot be created: a file stands in its place.
    Paths::dataDir();
    {
        QFile blocker(diagnosticsFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Diagnostics log(clock);
    log.selectAccount(QStringLiteral("acct-1"));
    EXPECT_TRUE(log.storageFailed());
    log.record(QStringLiteral("matched"));
    EXPECT_EQ(log.entries().size(), 1);
    QFile::remove(diagnosticsFolder());

    // A later successful selection clears the flag; a write failure sets it again and a later success keeps it.
    log.selectAccount(QStringLiteral("acct-2"));
    EXPECT_FALSE(log.storageFailed());
    // The account's file path is taken by a folder, so the write fails.
    ASSERT_TRUE(QDir().mkpath(fileOf(QStringLiteral("acct-2"))));
    log.record(QStringLiteral("matched"), QStringLiteral("w"));
    log.waitForWrites();
    ASSERT_TRUE(spinUntil([&] { return log.storageFailed(); }));
    ASSERT_TRUE(QDir(fileOf(QStringLiteral("acct-2"))).removeRecursively());
    clock.advance(10);
    log.record(QStringLiteral("matched"), QStringLiteral("w"));
    log.waitForWrites();
    spin(20);
    EXPECT_TRUE(log.storageFailed());
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("acct-2"))));
}

// A burst of kept events costs a write or two, not one each; what is written is always the newest list,
// and the list not yet written when the log ends (the program quits) is written then.
TEST_F(DiagnosticsTest, ABurstIsWrittenAtTheWritersPaceAndTheLastListAtTheEnd)
{
    Paths::ensurePrivateDir(diagnosticsFolder());
    RenamesInto writes(diagnosticsFolder());
    ASSERT_TRUE(writes.watching());
    const QString file = fileOf(QStringLiteral("acct-1"));
    const auto holdsTrace = [&file](const QString &trace) {
        const Json written = readFile(file);
        return written.is_array() && !written.empty() && written.back().value("traceID", std::string()) == trace.toStdString();
    };
    {
        Diagnostics log(clock);
        log.selectAccount(QStringLiteral("acct-1"));
        for (int i = 0; i < 1000; ++i)
            log.record(QStringLiteral("received"), QStringLiteral("r1"), std::nullopt, QStringLiteral("t%1").arg(i));
        EXPECT_EQ(log.entries().size(), Diagnostics::maxEntries);
        // The first event is written at once; the others wait for the writer's next turn.
        ASSERT_TRUE(spinUntil([&] { return writes.count() == 1; }));
        clock.advance(Diagnostics::writeInterval);
        ASSERT_TRUE(spinUntil([&] { return holdsTrace(QStringLiteral("t999")); }));
        EXPECT_EQ(writes.count(), 2);
        EXPECT_EQ(readFile(file).size(), std::size_t(Diagnostics::maxEntries));

        clock.advance(1);
        log.record(QStringLiteral("received"), QStringLiteral("r1"), std::nullopt, QStringLiteral("last"));
        log.record(QStringLiteral("queued"), QStringLiteral("r1"), std::nullopt, QStringLiteral("later"));
        spin(50);
    }
    EXPECT_TRUE(holdsTrace(QStringLiteral("later")));
    EXPECT_LE(writes.count(), 4);
}
