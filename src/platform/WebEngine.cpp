#include "platform/WebEngine.h"

#include "platform/Clock.h"
#include "platform/DevToolsPipe.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/WindowList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto area = "webengine";

// The profile's folders that the browser fills only for the session: its tabs' session storage and the
// records it would restore the last session from, in clear.
const char *const sessionFolders[] = {"Session Storage", "Sessions"};

// Where a profile's session folders live while the browser runs: a folder of their own on the runtime
// folder (memory only, the user's alone), named after the profile; empty when there is no runtime folder.
QString sessionFoldersHome(const QString &profileDir)
{
    const QString runtime = Paths::runtimeDir();
    if (runtime.isEmpty())
        return {};
    const QByteArray profile = QFile::encodeName(QFileInfo(profileDir).absoluteFilePath());
    return runtime + QStringLiteral("/Browser-")
        + QString::fromLatin1(QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(16));
}

// What the browser keeps of a session only for the session: the session folders, the older session
// files, and (with that restore on) the session cookies in its cookie file. A kept page's session storage
// and session cookies live in its sealed tab file instead, so none of this outlives a run of the
// browser. Without the records, the browser also brings back no windows of its last run, into which a
// page could otherwise land: every window it shows is one a page asked for. Called before it starts and
// after it stopped.
void forgetSessionData(const QString &profileDir)
{
    const QString dir = profileDir + QStringLiteral("/Default");
    for (const char *folder : sessionFolders) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(folder);
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        else
            QDir(path).removeRecursively();
    }
    if (const QString home = sessionFoldersHome(profileDir); !home.isEmpty())
        QDir(home).removeRecursively();
    for (const char *file : {"Current Session", "Current Tabs", "Last Session", "Last Tabs"})
        QFile::remove(dir + QLatin1Char('/') + QLatin1String(file));

    // Without the last session restored, the browser drops the session cookies it finds at start and
    // writes none to its cookie file.
    QFile file(dir + QStringLiteral("/Preferences"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonObject preferences = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject session = preferences.value(QStringLiteral("session")).toObject();
    if (!session.contains(QStringLiteral("restore_on_startup")))
        return;
    session.remove(QStringLiteral("restore_on_startup"));
    preferences.insert(QStringLiteral("session"), session);
    QSaveFile out(file.fileName());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(preferences).toJson(QJsonDocument::Compact));
        out.commit();
        QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Makes the session folders live in memory while the browser runs, each linked in from the profile, so
// that nothing of a session is on disk, not even after a crash or a power cut. Called after
// forgetSessionData(); without a runtime folder they stay in the profile (and are forgotten there).
void placeSessionFolders(const QString &profileDir)
{
    const QString home = sessionFoldersHome(profileDir);
    const QString dir = profileDir + QStringLiteral("/Default");
    if (home.isEmpty() || !Paths::ensurePrivateDir(dir)) {
        HKW_WARN(area) << "No runtime folder: the browser's session folders are kept in its profile while it runs";
        return;
    }
    for (const char *folder : sessionFolders) {
        const QString target = home + QLatin1Char('/') + QLatin1String(folder);
        if (!Paths::ensurePrivateDir(target) || !QFile::link(target, dir + QLatin1Char('/') + QLatin1String(folder)))
            HKW_WARN(area) << "A session folder of the browser could not be placed in memory:" << folder;
    }
}

QStringList arguments(const WebEngine::Options &options)
{
    QStringList args{
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + options.profileDir,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-background-timer-throttling"),
        QStringLiteral("--disable-renderer-backgrounding"),
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        QStringLiteral("--autoplay-policy=user-gesture-required"),
        QStringLiteral("--class=") + options.windowClass,
        // Every window the browser shows is one a page asked for; none at start, and no old tabs back.
        QStringLiteral("--no-startup-window"),
        // Kept pages are a few small pages: drawing them needs no process of its own (the GPU thread runs
        // in the browser's), and pages of one site share a renderer (sites stay apart).
        QStringLiteral("--in-process-gpu"),
        QStringLiteral("--process-per-site"),
    };
    // The browser's own sandbox cannot run as root; the second flag hides the warning bar it causes.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox") << QStringLiteral("--test-type");
    return args;
}

// The browser gets only what it needs to show windows, play sound and find its programs.
QProcessEnvironment browserEnvironment()
{
    static const QStringList names{"PATH", "HOME", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                   "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL", "LANGUAGE", "TZ", "PULSE_SERVER"};
    QProcessEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : names) {
        if (system.contains(name))
            env.insert(name, system.value(name));
    }
    return env;
}

// Every page has a browser window of its own (the browser opens no tab without one), placed out of
// the screen's way until a window of ours takes it in.
QJsonObject targetParams(const QString &url, const QString &browserContext)
{
    QJsonObject params{{QStringLiteral("url"), url}, {QStringLiteral("newWindow"), true}, {QStringLiteral("left"), -20000}};
    if (!browserContext.isEmpty())
        params.insert(QStringLiteral("browserContextId"), browserContext);
    return params;
}

// The browser's page windows on the display: its own, viewable and large (not its small helper windows).
QList<quint32> pageWindows(qint64 pid)
{
    QList<quint32> ids;
    for (const WindowList::Window &w : WindowList::visibleWindows())
        if (pid && w.pid == pid && w.bounds.width() >= 200 && w.bounds.height() >= 200)
            ids.append(w.id);
    return ids;
}

struct PipeEnds
{
    int ourRead, ourWrite, childRead, childWrite;
};

std::optional<PipeEnds> makePipes()
{
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        return std::nullopt;
    }
    return PipeEnds{fromBrowser[0], toBrowser[1], toBrowser[0], fromBrowser[1]};
}

QCoro::Task<void> closeBrowser(QPointer<DevToolsConnection> connection)
{
    try {
        const QString method = QStringLiteral("Browser.close");
        co_await connection->call(method, {}, {}, 5s);
    } catch (const DevToolsError &) {
        // It is going away either way.
    }
}

} // namespace

WebEngine::WebEngine(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    if (m_options.program.isEmpty())
        m_options.program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

WebEngine::~WebEngine()
{
    m_quitting = true;
    QProcess *process = m_process;
    if (!process)
        return;
    process->disconnect(this);
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close(); // the browser sees the pipe close and quits, saving its cookies
    }
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete process;
    forgetSessionData(m_options.profileDir);
}

WebEngine &WebEngine::shared()
{
    static WebEngine *engine = new WebEngine({Paths::dataSubdir(QStringLiteral("KeptPages/Browser"))});
    return *engine;
}

qint64 WebEngine::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QCoro::Task<DevToolsConnection *> WebEngine::connection()
{
    QPointer<WebEngine> self(this);
    if (!isRunning()) {
        if (m_starting)
            co_await qCoro(this, &WebEngine::started, 30s);
        else
            co_await launch();
    }
    if (!self || !self->isRunning())
        throw DevToolsError(DevToolsError::Kind::Closed, QStringLiteral("Browser.start"), 0,
                            QStringLiteral("the browser did not start"));
    co_return self->m_connection.data();
}

QCoro::Task<void> WebEngine::launch()
{
    m_starting = true;
    QPointer<WebEngine> self(this);
    if (m_options.program.isEmpty() || !Paths::ensurePrivateDir(m_options.profileDir)) {
        HKW_WARN(area) << "The web engine cannot start: no chromium or no profile folder";
        m_starting = false;
        co_return;
    }
    forgetSessionData(m_options.profileDir);
    placeSessionFolders(m_options.profileDir);

    const std::optional<PipeEnds> ends = makePipes();
    if (!ends) {
        m_starting = false;
        co_return;
    }
    auto *process = new QProcess(this);
    process->setProgram(m_options.program);
    process->setArguments(arguments(m_options));
    process->setProcessEnvironment(browserEnvironment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const int childRead = ends->childRead;
    const int childWrite = ends->childWrite;
    // The browser reads commands on fd 3 and writes replies on fd 4. Move both ends above 10 first:
    // an end that already is fd 3 would keep its close-on-exec flag through dup2.
    process->setChildProcessModifier([childRead, childWrite] {
        const int r = ::fcntl(childRead, F_DUPFD_CLOEXEC, 10);
        const int w = ::fcntl(childWrite, F_DUPFD_CLOEXEC, 10);
        if (r < 0 || w < 0 || ::dup2(r, 3) < 0 || ::dup2(w, 4) < 0)
            ::_exit(127);
    });
    process->start();
    ::close(childRead);
    ::close(childWrite);
    if (!process->waitForStarted(5000)) {
        HKW_WARN(area) << "The web engine did not start:" << process->errorString();
        ::close(ends->ourRead);
        ::close(ends->ourWrite);
        delete process;
        m_starting = false;
        co_return;
    }
    m_process = process;
    m_connection = new DevToolsConnection(new DevToolsPipe(ends->ourRead, ends->ourWrite), this);
    connect(process, &QProcess::finished, this, &WebEngine::browserGone);
    connect(m_connection, &DevToolsConnection::closed, this, &WebEngine::browserGone);

    bool up = false;
    try {
        QPointer<DevToolsConnection> connection = m_connection;
        // The first answer comes a second or so after launch.
        const QString getVersion = QStringLiteral("Browser.getVersion");
        co_await connection->call(getVersion, {}, {}, 30s);
        // Announces the pages the browser opens by itself (new-window links), so their opener can act.
        const QString discover = QStringLiteral("Target.setDiscoverTargets");
        const QJsonObject discoverParams{{QStringLiteral("discover"), true}};
        if (connection)
            co_await connection->call(discover, discoverParams);
        up = true;
    } catch (const DevToolsError &error) {
        HKW_WARN(area) << "The web engine did not answer:" << error.what();
    }
    if (!self)
        co_return;
    m_starting = false;
    if (!up) {
        if (m_process)
            m_process->kill();
        emit started(); // wakes the callers that wait; they find it not running
        co_return;
    }
    m_startedAt = Clock::system().uptime();
    HKW_LOG(area) << "The web engine runs, process" << m_process->processId();
    emit started();
}

void WebEngine::browserGone()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->deleteLater(); // fails every command still waiting
        m_connection = nullptr;
    }
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
    forgetSessionData(m_options.profileDir);
    if (m_quitting)
        return;
    HKW_WARN(area) << "The web engine stopped";
    emit stopped();
    if (!m_options.restartAfterCrash)
        return;
    // Back off: 1 s after the first stop, doubling up to 30 s while it keeps failing soon after start.
    if (Clock::system().uptime() - m_startedAt > 60)
        m_restarts = 0;
    const int delay = std::min(1000 << std::min(m_restarts, 5), 30000);
    ++m_restarts;
    QTimer::singleShot(delay, this, [this] {
        if (!isRunning() && !m_starting && !m_quitting)
            detach(launch(), area, "restart");
    });
}

void WebEngine::quit()
{
    m_quitting = true;
    if (m_connection && m_connection->isOpen())
        detach(closeBrowser(m_connection), area, "quit");
}

QCoro::Task<WebEngine::Page> WebEngine::openPage(QString url, bool window, QString browserContext)
{
    QPointer<WebEngine> self(this);
    DevToolsConnection *connection = co_await this->connection();
    QPointer<DevToolsConnection> guard(connection);
    const QJsonObject params = targetParams(url, browserContext);
    const QString create = QStringLiteral("Target.createTarget");
    // A new window is known by being the one that was not there before: one opens at a time.
    while (self && m_openingWindow)
        co_await QCoro::sleepFor(50ms);
    if (!self || !guard)
        throw DevToolsError(DevToolsError::Kind::Closed, create, 0, QStringLiteral("the browser went away"));
    const QList<quint32> before = window ? pageWindows(processId()) : QList<quint32>();
    m_openingWindow = true;
    QJsonObject created;
    quint32 windowId = 0;
    try {
        created = co_await guard->call(create, params);
        if (window && self)
            windowId = co_await newWindow(before);
    } catch (const DevToolsError &) {
        if (self)
            m_openingWindow = false;
        throw;
    }
    if (self)
        m_openingWindow = false;
    const QString targetId = created.value(QStringLiteral("targetId")).toString();
    const QString attach = QStringLiteral("Target.attachToTarget");
    if (!guard)
        throw DevToolsError(DevToolsError::Kind::Closed, attach, 0, QStringLiteral("the browser went away"));
    const QJsonObject attachParams{{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}};
    const QJsonObject attached = co_await guard->call(attach, attachParams);
    Page page{targetId, DevToolsSession(guard.data(), attached.value(QStringLiteral("sessionId")).toString()), windowId};
    co_return page;
}

QCoro::Task<quint32> WebEngine::newWindow(QList<quint32> before)
{
    QPointer<WebEngine> self(this);
    for (int tries = 0; tries < 100 && self && isRunning(); ++tries) {
        for (const quint32 id : pageWindows(processId()))
            if (!before.contains(id))
                co_return id;
        co_await QCoro::sleepFor(50ms);
    }
    HKW_WARN(area) << "A page's browser window did not show";
    co_return quint32(0);
}

QCoro::Task<void> WebEngine::closePage(QString targetId)
{
    if (!isRunning())
        co_return;
    const QString method = QStringLiteral("Target.closeTarget");
    const QJsonObject params{{QStringLiteral("targetId"), targetId}};
    co_await m_connection->call(method, params);
}
