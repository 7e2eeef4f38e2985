// bench_idle [seconds]: starts the program against the loopback development server, waits until it
// listens (watchers loaded, alert stream open), then measures it connected and idle for the given
// time (default 15 s; a minute gives steadier figures). Prints its resident memory and its CPU time
// as a share of one core.
#include "DevServer.h"
#include "StubServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory in MB.
double residentMB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 15.0;
    QTextStream out(stdout);
    QTextStream err(stderr);

    StubServer server;
    DevServer dev(&server);
    if (!server.isListening()) {
        err << "bench_idle: no loopback port\n";
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), server.url().toString());
    environment.insert(QStringLiteral("HKW_DEV_USER_SUB"), QStringLiteral("bench-user"));
    if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    if (!program.waitForStarted(10000)) {
        err << "bench_idle: the program did not start\n";
        return 1;
    }

    QElapsedTimer waited;
    waited.start();
    while (server.streamCount() < 1 && waited.elapsed() < 30000 && program.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (server.streamCount() < 1) {
        err << "bench_idle: the program did not start listening (is another copy running?)\n";
        program.kill();
        program.waitForFinished();
        return 1;
    }
    // Let the start-up settle before measuring.
    spinFor(1000);

    const qint64 pid = program.processId();
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer measured;
    measured.start();
    spinFor(int(seconds * 1000));
    const double cpuAfter = cpuSeconds(pid);
    const double elapsed = measured.elapsed() / 1000.0;
    const double rss = residentMB(pid);

    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
    if (cpuBefore < 0 || cpuAfter < 0 || rss < 0) {
        err << "bench_idle: cannot read the program's figures\n";
        return 1;
    }
    out << "figure idle_rss " << QString::number(rss, 'f', 1) << " MB\n";
    out << "figure idle_cpu " << QString::number(100.0 * (cpuAfter - cpuBefore) / elapsed, 'f', 3) << " %\n";
    return 0;
}
