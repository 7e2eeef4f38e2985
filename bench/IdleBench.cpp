// bench_idle [seconds]: starts the program against the loopback development server on the session's X
// display, waits until it listens (watchers loaded, alert stream open), lets the start-up settle, then
// measures it connected and idle, first with its window shown, then with the window closed to the tray,
// each for the given time (default 30 s). Prints the time from launch to the open alert stream, the CPU
// time of each phase as a share of one core, its resident memory, and how often the stream was opened
// again over the run (a quiet stream is kept alive by the server's comment lines). For comparison, the
// desktop's notification daemon (dunst) runs in the same session from the start, and its CPU time is
// measured over the same window phase. With HKW_BENCH_VERBOSE
// set, every request the server receives is listed with its time since launch.
#include "BenchProcess.h"
#include "DevServer.h"
#include "StubServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <xcb/xcb.h>

namespace {

// The window name of an X window (_NET_WM_NAME, else WM_NAME).
QByteArray windowName(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8)
{
    for (auto [property, type] : {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr);
        if (!reply)
            continue;
        const QByteArray name(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Asks every top-level window named `title` to close, as a window manager's close button does.
int closeWindows(const QByteArray &title)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    int closed = 0;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (windowName(connection, children[i], netName, utf8) != title)
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            ++closed;
        }
        free(tree);
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    return closed;
}

// The CPU time of each process over the same `seconds` of idling, as a percentage of one core (−1 for
// one that cannot be read).
QList<double> idleShares(const QList<qint64> &pids, double seconds)
{
    QList<double> before;
    for (qint64 pid : pids)
        before.append(cpuSeconds(pid));
    QElapsedTimer measured;
    measured.start();
    spinFor(int(seconds * 1000));
    QList<double> shares;
    for (qsizetype i = 0; i < pids.size(); ++i) {
        const double after = cpuSeconds(pids[i]);
        shares.append(before[i] < 0 || after < 0 ? -1 : 100.0 * (after - before[i]) / (measured.elapsed() / 1000.0));
    }
    return shares;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 30.0;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        err << "bench_idle: needs an X display (run it inside scripts/session)\n";
        return 1;
    }

    StubServer server;
    DevServer dev(&server);
    if (!server.isListening()) {
        err << "bench_idle: no loopback port\n";
        return 1;
    }
    int streamRequests = 0;
    QElapsedTimer launched;
    const bool verbose = qEnvironmentVariableIsSet("HKW_BENCH_VERBOSE");
    QObject::connect(&server, &StubServer::requestReceived, [&](const StubRequest &request) {
        streamRequests += request.path == "/v1/stream";
        if (verbose)
            err << launched.elapsed() << " ms " << request.method << ' ' << request.path << '\n';
    });

    // The notification daemon, started as a desktop session starts it.
    QProcess dunst;
    dunst.setStandardErrorFile(QProcess::nullDevice());
    dunst.setStandardOutputFile(QProcess::nullDevice());
    dunst.start(QStringLiteral("dunst"), {});
    if (!dunst.waitForStarted(10000)) {
        err << "bench_idle: dunst did not start (is it installed?)\n";
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), server.url().toString());
    environment.insert(QStringLiteral("HKW_DEV_USER_SUB"), QStringLiteral("bench-user"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launched.start();
    program.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    if (!program.waitForStarted(10000)) {
        err << "bench_idle: the program did not start\n";
        return 1;
    }

    while (server.streamCount() < 1 && launched.elapsed() < 30000 && program.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double startToStream = double(launched.nsecsElapsed()) / 1e6;
    if (server.streamCount() < 1) {
        err << "bench_idle: the program did not start listening (is another copy running?)\n";
        program.kill();
        program.waitForFinished();
        return 1;
    }
    // Let the start-up settle before measuring.
    spinFor(3000);

    const qint64 pid = program.processId();
    const QList<double> windowShares = idleShares({pid, dunst.processId()}, seconds);
    const double windowShare = windowShares[0];
    const double dunstShare = dunst.state() == QProcess::Running ? windowShares[1] : -1;
    if (closeWindows("Tollbeck") < 1)
        err << "bench_idle: found no window to close\n";
    spinFor(2000);
    const double trayShare = idleShares({pid}, seconds)[0];
    const double rss = residentMB(pid);
    const int reconnects = streamRequests - 1;

    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
    dunst.terminate();
    if (!dunst.waitForFinished(5000)) {
        dunst.kill();
        dunst.waitForFinished();
    }
    if (windowShare < 0 || trayShare < 0 || rss < 0 || dunstShare < 0) {
        err << "bench_idle: cannot read the program's figures\n";
        return 1;
    }
    out << "figure start_to_stream " << QString::number(startToStream, 'f', 1) << " ms\n";
    out << "figure idle_cpu_window " << QString::number(windowShare, 'f', 3) << " %\n";
    out << "figure idle_cpu_tray " << QString::number(trayShare, 'f', 3) << " %\n";
    out << "figure idle_cpu_dunst " << QString::number(dunstShare, 'f', 3) << " %\n";
    out << "figure idle_rss " << QString::number(rss, 'f', 1) << " MB\n";
    out << "figure stream_reconnects " << reconnects << " count\n";
    return 0;
}
