// Protected reads and writes through the storage helper, as the application makes them: the helper's
// start, the signature checks on both sides and the Secret Service round trip. Beside the 100 KB write, a
// plain libsecret client (bench_storage_libsecret_peer) stores the same bytes in turn in the same session,
// so that the ratio of the two shows the helper's own cost whatever the machine's load. (`secret-tool
// store` would not do: it keeps only the first 8,192 bytes of what it is given.)
//
// Run inside scripts/session: it works on the session's keyring and refuses to touch a keyring that
// already holds the protected item. Everything it stores is removed when it ends. Prints
// "figure <name> <value> <unit>" lines. bench_storage_app_sized beside it is this program padded to
// the application's size, for the helper's check of its parent to cost what it costs the application.

#include "account/StorageHelperClient.h"
#include "account/StorageHelperInstaller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QString secretTool = QStringLiteral("secret-tool");
const QStringList helperItem = {QStringLiteral("service"), QStringLiteral("app.harkwell.macos.storage"),
                                QStringLiteral("account"), QStringLiteral("protected-state-v1")};
const QString comparisonService = QStringLiteral("app.harkwell.bench");
const QString comparisonAccount = QStringLiteral("libsecret-100k");
const QStringList comparisonItem = {QStringLiteral("service"), comparisonService, QStringLiteral("account"),
                                    comparisonAccount};

double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const double rank = p * double(samples.size() - 1);
    const std::size_t low = std::size_t(rank);
    const std::size_t high = std::min(low + 1, samples.size() - 1);
    return samples[low] + (samples[high] - samples[low]) * (rank - double(low));
}

std::string text(std::size_t size)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 random(7);
    std::string value(size, '\0');
    for (char &c : value)
        c = alphabet[random() % (sizeof alphabet - 1)];
    return value;
}

void report(const std::string &name, const std::vector<double> &samples)
{
    std::printf("figure %s_median %.2f ms\n", name.c_str(), percentile(samples, 0.5));
    std::printf("figure %s_p99 %.2f ms\n", name.c_str(), percentile(samples, 0.99));
    std::fflush(stdout);
}

// Runs `program` with `arguments` and `input`; whether it ended with status 0.
bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
         QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForStarted(10'000))
        return false;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60'000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Removes what the benchmark stored, however it ends.
struct Cleanup
{
    ~Cleanup()
    {
        run(secretTool, QStringList{QStringLiteral("clear")} + helperItem);
        run(secretTool, QStringList{QStringLiteral("clear")} + comparisonItem);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    if (StorageHelperInstaller::installFromBundle() == StorageHelperInstaller::Outcome::failed) {
        std::fprintf(stderr, "bench_storage: the storage helper could not be installed\n");
        return 1;
    }

    StorageRequest read;
    read.operation = "read";
    const StorageReply before = StorageHelperClient::perform(read);
    if (before.status != -25300) {
        std::fprintf(stderr, "bench_storage: the keyring must be the test session's, without the protected item "
                             "(read status %d); run it inside scripts/session\n", before.status);
        return 1;
    }
    const Cleanup cleanup;
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_storage_libsecret_peer");
    // The helper checks its parent, this program, by hashing all of it.
    std::printf("figure parent_bytes %lld bytes\n", static_cast<long long>(QFileInfo(QStringLiteral("/proc/self/exe")).size()));

    const struct Size {
        const char *name;
        std::size_t bytes;
        int runs;
    } sizes[] = {{"10k", 10'000, 40}, {"100k", 100'000, 40}, {"1m", 1'000'000, 20}, {"8m", 8'000'000, 8}};

    for (const Size &size : sizes) {
        StorageRequest write;
        write.operation = "write";
        write.value = text(size.bytes);
        const bool compare = size.bytes == 100'000;
        const QByteArray bytes = QByteArray::fromStdString(*write.value);

        std::vector<double> writes, reads, peerWrites;
        for (int i = 0; i < size.runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const StorageReply written = StorageHelperClient::perform(write);
            writes.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const StorageReply answer = StorageHelperClient::perform(read);
            reads.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (written.status != 0 || answer.status != 0 || answer.value != write.value) {
                std::fprintf(stderr, "bench_storage: %s round trip failed (write %d, read %d)\n", size.name,
                             written.status, answer.status);
                return 1;
            }
            if (compare) {
                timer.restart();
                const bool stored = run(peer, {QStringLiteral("store"), comparisonService, comparisonAccount}, bytes);
                peerWrites.push_back(double(timer.nsecsElapsed()) / 1e6);
                QByteArray back;
                if (!stored || !run(peer, {QStringLiteral("lookup"), comparisonService, comparisonAccount}, {}, &back)
                    || back != bytes) {
                    std::fprintf(stderr, "bench_storage: the libsecret peer did not store the %lld bytes\n",
                                 static_cast<long long>(bytes.size()));
                    return 1;
                }
            }
        }
        report(std::string("write_") + size.name, writes);
        report(std::string("read_") + size.name, reads);
        if (compare) {
            report("libsecret_store_100k", peerWrites);
            std::printf("figure write_100k_vs_libsecret %.2f ratio\n",
                        percentile(writes, 0.5) / percentile(peerWrites, 0.5));
            std::fflush(stdout);
        }
    }
    return 0;
}
