// One protected read and one protected write through the storage helper, as the application makes
// them: the helper's start, the signature checks on both sides and the Secret Service round trip.
// Run inside scripts/session (it needs the keyring). Prints "figure <name> <value> ms" lines.

#include "account/StorageHelperClient.h"
#include "account/StorageHelperInstaller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const double rank = p * double(samples.size() - 1);
    const std::size_t low = std::size_t(rank);
    const std::size_t high = std::min(low + 1, samples.size() - 1);
    return samples[low] + (samples[high] - samples[low]) * (rank - double(low));
}

QString text(qsizetype size)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 random(7);
    QString value(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        value[i] = QLatin1Char(alphabet[random() % (sizeof alphabet - 1)]);
    return value;
}

void report(const char *name, const std::vector<double> &samples)
{
    std::printf("figure %s_median %.2f ms\n", name, percentile(samples, 0.5));
    std::printf("figure %s_p99 %.2f ms\n", name, percentile(samples, 0.99));
    std::fflush(stdout);
}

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

    const struct Size {
        const char *name;
        qsizetype bytes;
        int runs;
    } sizes[] = {{"10k", 10'000, 40}, {"100k", 100'000, 40}, {"1m", 1'000'000, 20}, {"8m", 8'000'000, 8}};

    for (const Size &size : sizes) {
        StorageRequest write;
        write.operation = QStringLiteral("write");
        write.value = text(size.bytes);
        StorageRequest read;
        read.operation = QStringLiteral("read");

        std::vector<double> writes, reads;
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
        }
        report((std::string("write_") + size.name).c_str(), writes);
        report((std::string("read_") + size.name).c_str(), reads);
    }
    return 0;
}
