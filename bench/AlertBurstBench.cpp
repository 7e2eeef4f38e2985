// bench_alert_burst [alerts]: starts the program against the loopback development server on the
// session's X display, waits until it listens, then writes a burst of alerts (default 20,000) on its
// alert stream in one go, and follows the program through its log and its files until the burst has
// been taken and its follow-ups have settled; then quits it as the desktop does (SIGTERM).
//
// Prints:
// - received_once_in_order: the alerts the program took, each once and in the order sent;
// - intake_per_second: alerts taken per second, from the burst's first frame written to the last alert
//   queued for its turn, and intake_cpu_per_alert, the program's CPU time over the same span per alert
//   (which the machine's other load does not change);
// - rss_growth: the program's peak resident memory over the burst and its follow-ups, above what it held
//   just before;
// - diagnostics_writes: rewrites of the account's diagnostics file from the burst to the program's end;
// - refresh_requests: watcher lists (GET /v1/monitors) asked for from the burst on.
// It also checks that the file written at quit holds the burst's last alert.
#include "BenchProcess.h"
#include "DevServer.h"
#include "RenamesInto.h"
#include "SalesWatcher.h"
#include "StubServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <algorithm>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int alerts = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        err << "bench_alert_burst: needs an X display (run it inside scripts/session)\n";
        return 1;
    }

    StubServer server;
    DevServer dev(&server);
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array({salesWatcher()})));
    if (!server.isListening()) {
        err << "bench_alert_burst: no loopback port\n";
        return 1;
    }
    int monitorRequests = 0;
    // With HKW_BENCH_VERBOSE set, every request but the receipts is listed with its time since launch.
    const bool verbose = qEnvironmentVariableIsSet("HKW_BENCH_VERBOSE");
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&server, &StubServer::requestReceived, [&](const StubRequest &request) {
        monitorRequests += request.method == "GET" && request.path == "/v1/monitors";
        if (verbose && !request.path.endsWith("/receipts"))
            err << clock.elapsed() << " ms " << request.method << ' ' << request.path << '\n';
    });

    // The run's own settings and data, so that the diagnostics log and the alerts seen start empty.
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const QString diagnosticsFolder = dataHome + QStringLiteral("/Pealmark/Diagnostics");
    if (!QDir().mkpath(diagnosticsFolder) || !QFile::setPermissions(diagnosticsFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        err << "bench_alert_burst: cannot make " << diagnosticsFolder << '\n';
        return 1;
    }
    RenamesInto diagnosticsWrites(diagnosticsFolder);
    if (!diagnosticsWrites.watching()) {
        err << "bench_alert_burst: cannot watch " << diagnosticsFolder << '\n';
        return 1;
    }

    // Each alert the program takes is logged with its identifier on its way to the band's queue, in the
    // same turn of the program's event loop.
    static const QRegularExpression receivedLine(QStringLiteral("Alert telemetry: id=(\\S+) stage=received"));
    QStringList received;
    qint64 lastReceivedNs = 0;
    double cpuAtLast = -1;
    QByteArray partial;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), server.url().toString());
    environment.insert(QStringLiteral("HKW_DEV_USER_SUB"), QStringLiteral("bench-user"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
        partial += program.readAllStandardError();
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : partial.left(end).split('\n')) {
            if (!line.contains("stage=received"))
                continue;
            const QRegularExpressionMatch match = receivedLine.match(QString::fromUtf8(line));
            if (match.hasMatch()) {
                received.append(match.captured(1));
                lastReceivedNs = clock.nsecsElapsed();
            }
        }
        // The program's CPU time when it has taken the whole burst.
        if (cpuAtLast < 0 && received.size() >= alerts)
            cpuAtLast = cpuSeconds(program.processId());
        partial.remove(0, end + 1);
    });
    program.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    if (!program.waitForStarted(10000)) {
        err << "bench_alert_burst: the program did not start\n";
        return 1;
    }
    auto stopProgram = [&program] {
        program.terminate();
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            return false;
        }
        return true;
    };
    while (server.streamCount() < 1 && clock.elapsed() < 30000 && program.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (server.streamCount() < 1) {
        err << "bench_alert_burst: the program did not start listening (is another copy running?)\n";
        stopProgram();
        return 1;
    }
    // Let the start-up settle before measuring.
    spinFor(3000);

    QStringList sent;
    QByteArray burst;
    for (int i = 0; i < alerts; ++i) {
        sent.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        burst += "data: " + QByteArray::fromStdString(saleAlert(sent.last(), i).dump()) + "\n\n";
    }
    const qint64 pid = program.processId();
    const double rssBefore = residentMB(pid);
    const double cpuBefore = cpuSeconds(pid);
    double rssPeak = rssBefore;
    received.clear();
    diagnosticsWrites.reset();
    const int monitorsBefore = monitorRequests;

    const qint64 burstNs = clock.nsecsElapsed();
    if (verbose)
        err << clock.elapsed() << " ms: the burst\n";
    server.pushRaw(burst);
    burst.clear();
    QElapsedTimer sampled;
    sampled.start();
    auto sample = [&] {
        if (sampled.elapsed() >= 20) {
            rssPeak = std::max(rssPeak, residentMB(pid));
            sampled.restart();
        }
    };
    QElapsedTimer waited;
    waited.start();
    while (received.size() < alerts && waited.elapsed() < 300000 && program.state() == QProcess::Running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sample();
    }
    const bool complete = received.size() >= alerts;
    // The follow-ups: the watcher reload after the alerts and the diagnostics writes. Settled once
    // neither has moved for two seconds.
    int lastMonitors = monitorRequests;
    int lastWrites = diagnosticsWrites.count();
    QElapsedTimer quiet;
    quiet.start();
    waited.restart();
    while (quiet.elapsed() < 2000 && waited.elapsed() < 60000 && program.state() == QProcess::Running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sample();
        if (monitorRequests != lastMonitors || diagnosticsWrites.count() != lastWrites) {
            lastMonitors = monitorRequests;
            lastWrites = diagnosticsWrites.count();
            quiet.restart();
        }
    }
    const int refreshRequests = monitorRequests - monitorsBefore;
    const bool quitCleanly = stopProgram();
    QCoreApplication::processEvents();
    const int writes = diagnosticsWrites.count();

    // Each alert once, in the order sent.
    int onceInOrder = 0;
    {
        QSet<QString> seen;
        qsizetype next = 0;
        for (const QString &id : std::as_const(received)) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const qsizetype at = sent.indexOf(id, next);
            if (at < 0)
                continue;
            ++onceInOrder;
            next = at + 1;
        }
        if (received.size() != seen.size())
            err << "bench_alert_burst: " << received.size() - seen.size() << " alerts were taken twice\n";
    }

    // The file written last holds the burst's last alert.
    bool lastWritten = false;
    for (const QFileInfo &file : QDir(diagnosticsFolder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile in(file.filePath());
        if (in.open(QIODevice::ReadOnly) && in.readAll().contains(sent.last().toUtf8()))
            lastWritten = true;
    }
    if (!quitCleanly)
        err << "bench_alert_burst: the program did not end within 30 s of SIGTERM\n";
    else if (!lastWritten)
        err << "bench_alert_burst: the diagnostics file does not hold the last alert after the quit\n";
    if (!complete)
        err << "bench_alert_burst: only " << received.size() << " of " << alerts << " alerts were taken\n";
    if (rssBefore < 0 || received.isEmpty()) {
        err << "bench_alert_burst: cannot read the program's figures\n";
        return 1;
    }

    const double seconds = double(lastReceivedNs - burstNs) / 1e9;
    out << "figure received_once_in_order " << onceInOrder << " count\n";
    out << "figure intake_per_second " << QString::number(seconds > 0 ? received.size() / seconds : 0, 'f', 0) << " alerts/s\n";
    // The same per alert in the program's own CPU time, which the machine's load does not change.
    if (cpuAtLast >= 0 && cpuBefore >= 0)
        out << "figure intake_cpu_per_alert " << QString::number((cpuAtLast - cpuBefore) * 1e6 / received.size(), 'f', 1) << " us\n";
    out << "figure rss_growth " << QString::number(rssPeak - rssBefore, 'f', 1) << " MB\n";
    out << "figure diagnostics_writes " << writes << " count\n";
    out << "figure refresh_requests " << refreshRequests << " count\n";
    return complete && quitCleanly && lastWritten ? 0 : 1;
}
