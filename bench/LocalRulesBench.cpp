// Local rules and the store of this computer's watchers: judging a rule of 12 groups of 12 clauses
// against a 24,000-character page reading and against 1,000 address entries (every clause evaluated,
// the worst case), and saving a document of 50 watchers through the real protected store. A save is one
// write through the storage helper, so set it beside bench_storage's writes run in the same session.
//
// Run it inside scripts/session: the save goes through the storage helper to the session's keyring, and
// it refuses a keyring that already holds the protected item. Prints "figure <name> <value> <unit>".

#include "account/Keychain.h"
#include "account/StorageHelperClient.h"
#include "account/StorageHelperInstaller.h"
#include "platform/Clock.h"
#include "readers/BrowserObservation.h"
#include "sitevisits/SiteVisitCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroSignal>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Twelve groups whose eleven first clauses hold and whose last one does not, so that no group holds
// early and every clause is judged.
LocalMatch worstRule(const QString &field)
{
    LocalMatch rule;
    for (int g = 0; g < 12; ++g) {
        LocalMatch::Group group;
        for (int c = 0; c < 11; ++c)
            group.allOf.append({field, QStringLiteral("contains"), LocalMatch::Value::makeText(QStringLiteral("word%1").arg(c)), std::nullopt});
        group.allOf.append({field, QStringLiteral("contains_any"),
                            LocalMatch::Value::makeTerms({QStringLiteral("absent%1").arg(g), QStringLiteral("missing")}), std::nullopt});
        rule.anyOf.append(group);
    }
    return rule;
}

QString pageText(int characters)
{
    QString text;
    int i = 0;
    while (text.size() < characters) {
        text += QStringLiteral("Linha %1: Promoção de R$ 1.234,56 — word%2 à vista. ").arg(i).arg(i % 11);
        if (++i % 8 == 0)
            text += QLatin1Char('\n');
    }
    text.truncate(characters);
    return text;
}

template<typename F>
std::vector<double> timeRuns(int runs, F work)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    return samples;
}

void waitFor(SiteVisitCenter &center)
{
    QEventLoop loop;
    bool done = false;
    auto task = [](SiteVisitCenter *c, bool *flag, QEventLoop *l) -> QCoro::Task<void> {
        co_await c->settled();
        *flag = true;
        l->quit();
    }(&center, &done, &loop);
    if (!done)
        loop.exec();
}

void clearProtectedItem()
{
    QProcess::execute(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"),
                                                      QStringLiteral("app.harkwell.macos.storage"), QStringLiteral("account"),
                                                      QStringLiteral("protected-state-v1")});
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    const LocalMatch textRule = worstRule(QStringLiteral("text"));
    Json page = Json::object();
    page["text"] = pageText(24'000).toStdString();
    for (int warm = 0; warm < 5; ++warm)
        textRule.matches(page);
    std::printf("figure judge_24k_median %.1f us\n", median(timeRuns(200, [&] { textRule.matches(page); })));

    QStringList addresses;
    for (int i = 0; i < 1'000; ++i)
        addresses.append(QStringLiteral("https://loja%1.example.com.br/produtos/word%2?q=t%C3%AAnis+word%3&page=%1#top").arg(i).arg(i % 11).arg((i + 3) % 11));
    const QString document = BrowserObservation::source(addresses);
    const LocalMatch pathRule = worstRule(QStringLiteral("path"));
    std::printf("figure judge_1000_addresses_median %.1f us\n",
                median(timeRuns(30, [&] { pathRule.matching(document, std::nullopt, true); })));
    // A full parse of the same document, beside it: the judgement reads only the fields the rule needs.
    std::printf("figure parse_1000_addresses_median %.1f us\n",
                median(timeRuns(30, [&] { json::parse(document.toUtf8()); })));

    if (StorageHelperInstaller::installFromBundle() == StorageHelperInstaller::Outcome::failed) {
        std::fprintf(stderr, "bench_local_rules: the storage helper could not be installed\n");
        return 1;
    }
    StorageRequest read;
    read.operation = "read";
    if (StorageHelperClient::perform(read).status != -25300) {
        std::fprintf(stderr, "bench_local_rules: the keyring must be the test session's, without the protected item; "
                             "run it inside scripts/session\n");
        return 1;
    }
    struct Cleanup
    {
        ~Cleanup() { clearProtectedItem(); }
    } cleanup;

    SiteVisitStorage storage;
    storage.read = [](QString account) -> QCoro::Task<SiteVisitStorage::Reading> {
        const auto result = co_await Keychain::read(SiteVisitStorage::key(account));
        if (result.isValue())
            co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::saved, result.text()};
        co_return SiteVisitStorage::Reading{result.isMissing() ? SiteVisitStorage::Reading::Kind::none
                                                                : SiteVisitStorage::Reading::Kind::unavailable, {}};
    };
    storage.write = [](QString account, QString json) { return Keychain::set(std::move(json), SiteVisitStorage::key(account)); };
    SiteVisitCenter center(std::move(storage), Clock::system());
    center.selectAccount(QStringLiteral("bench"));
    waitFor(center);
    for (int i = 0; i < 50; ++i) {
        SiteVisitRequest request = SiteVisitRequest::word(QStringLiteral("word%1").arg(i), QStringLiteral("loja%1.example.com").arg(i));
        center.watch(request, false);
        waitFor(center);
    }
    if (center.storedRecords().size() != 50 || center.storageError()) {
        std::fprintf(stderr, "bench_local_rules: the 50 watchers were not saved\n");
        return 1;
    }
    const QUuid first = center.storedRecords().first().id;
    std::vector<double> saves;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        center.setActive(first, i % 2 == 1);
        waitFor(center);
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (center.unsaved()) {
            std::fprintf(stderr, "bench_local_rules: a save failed\n");
            return 1;
        }
    }
    std::printf("figure save_50_median %.2f ms\n", median(saves));
    // The centre's own share of a save: the document it hands to the protected store.
    SiteVisitSavedState state;
    state.records = center.storedRecords();
    state.history = center.history();
    std::size_t bytes = 0;
    std::printf("figure save_50_encode_median %.1f us\n", median(timeRuns(30, [&] { bytes = state.encode().toUtf8().size(); })));
    std::printf("figure save_50_document %.1f KB\n", double(bytes) / 1e3);
    return 0;
}
