#pragma once

// The real programs the live reader tests look at, on the test session's display and accessibility
// bus: our fixture program and Debian's chromium showing pages of a loopback server.

#include "readers/NativePageObserver.h"
#include "support/Coro.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <memory>
#include <stdexcept>
#include <csignal>
#include <unistd.h>

// Runs a blocking reader on a worker thread while the test's event loop keeps running; gives up after
// `timeoutMs` with a failure rather than hanging.
template<typename Work>
auto offThread(Work work, int timeoutMs = 20000)
{
    using Result = decltype(work());
    QFuture<Result> future = QtConcurrent::run(std::move(work));
    if (!spinUntil([&] { return future.isFinished(); }, timeoutMs))
        throw std::runtime_error("the reader did not return in time");
    if constexpr (!std::is_void_v<Result>)
        return future.result();
}

inline QList<OpenPage> openPagesNow()
{
    return offThread([] { return NativePageObserver::openPages(); });
}

// Polls `probe` on a worker thread until `accept` holds for its result; the last result either way.
template<typename Probe, typename Accept>
auto pollUntil(Probe probe, Accept accept, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    auto result = offThread(probe);
    while (!accept(result) && timer.elapsed() < timeoutMs) {
        spin(250);
        result = offThread(probe);
    }
    return result;
}

inline bool hasAddress(const QList<OpenPage> &pages, const QString &address)
{
    return std::any_of(pages.cbegin(), pages.cend(), [&](const OpenPage &p) { return p.url.text() == address; });
}

// Stops a process we started: politely, then for good.
inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGCONT);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Built into build/tests/, beside the test programs; the benchmark looks there too.
inline QString fixtureProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/hkw-reader-fixture");
    if (QFile::exists(beside))
        return beside;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/hkw-reader-fixture");
}

// The fixture program: `windows` windows, each with a label, an entry and a password entry.
class Fixture
{
public:
    Fixture(const QString &name, int windows, const QString &text = QStringLiteral("Fixture label"),
            const QStringList &extraArguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(fixtureProgram());
        m_process.setArguments(QStringList{QStringLiteral("--name"), name, QStringLiteral("--windows"),
                                           QString::number(windows), QStringLiteral("--text"), text}
                               + extraArguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000) || !spinUntil([&] { return m_process.canReadLine(); }, 20000))
            throw std::runtime_error("the fixture program did not start");
        // Ready once the readers see it on the accessibility bus with its windows.
        const qint64 pid = m_process.processId();
        const auto apps = pollUntil([] { return NativePageObserver::visibleApps(); }, [&](const QList<VisibleApp> &list) {
            return std::any_of(list.cbegin(), list.cend(), [&](const VisibleApp &a) { return a.pid == pid; });
        });
        for (const VisibleApp &app : apps)
            if (app.pid == pid)
                m_app = app;
        if (!m_app.pid)
            throw std::runtime_error("the fixture program never showed up on the accessibility bus");
    }
    ~Fixture() { stopProcess(m_process); }

    qint64 pid() const { return m_app.pid; }
    const VisibleApp &app() const { return m_app; }
    void pause() { ::kill(pid_t(pid()), SIGSTOP); }
    void resume() { ::kill(pid_t(pid()), SIGCONT); }

private:
    QProcess m_process;
    VisibleApp m_app;
};

// One chromium for a whole test program, with a throw-away profile. Pages open in windows of their own
// (accessibility shows the active tab of each window).
class Browser
{
public:
    // Chromium exposes its tree only when the session says accessibility is on; the other test
    // programs of the session find it off again afterwards. Its pages show only with the flag that a
    // launcher of the accessibility step adds: without `showsPages`, its windows are there, empty.
    explicit Browser(QStringList extraArguments = {}, bool showsPages = true)
        : m_extra(std::move(extraArguments))
        , m_showsPages(showsPages)
    {
        setAccessibilityEnabled(true);
    }
    ~Browser()
    {
        stopProcess(m_process);
        setAccessibilityEnabled(false);
    }

    static void setAccessibilityEnabled(bool on)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on))});
        QDBusConnection::sessionBus().call(set, QDBus::Block, 5000);
    }

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Opens `address` in a new window (starting the browser the first time), or as a new tab of the
    // last window.
    void open(const QString &address, bool newWindow = true)
    {
        QStringList arguments = {QStringLiteral("--user-data-dir=") + m_profile.path(),
                                 QStringLiteral("--test-type"),
                                 QStringLiteral("--no-first-run"),
                                 QStringLiteral("--no-default-browser-check"),
                                 QStringLiteral("--disable-background-networking"),
                                 QStringLiteral("--disable-component-update"),
                                 QStringLiteral("--disable-sync"),
                                 QStringLiteral("--password-store=basic")};
        if (m_showsPages)
            arguments.append(QStringLiteral("--force-renderer-accessibility"));
        arguments.append(m_extra);
        if (newWindow)
            arguments.append(QStringLiteral("--new-window"));
        arguments.append(address);
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        if (m_process.state() == QProcess::NotRunning) {
            m_process.setProgram(program());
            m_process.setArguments(arguments);
            m_process.setStandardOutputFile(QProcess::nullDevice());
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start();
            if (!m_process.waitForStarted(10000))
                throw std::runtime_error("chromium did not start");
        } else {
            // The running browser takes the window over from a second invocation, which then ends.
            QProcess second;
            second.setStandardOutputFile(QProcess::nullDevice());
            second.setStandardErrorFile(QProcess::nullDevice());
            second.start(program(), arguments);
            if (!second.waitForFinished(20000)) {
                stopProcess(second);
                throw std::runtime_error("chromium did not hand the address to the running browser");
            }
        }
    }

    // Waits until the open pages list `address`.
    QList<OpenPage> waitFor(const QString &address)
    {
        return pollUntil([] { return NativePageObserver::openPages(); },
                         [&](const QList<OpenPage> &pages) { return hasAddress(pages, address); });
    }

    qint64 pid() const { return m_process.processId(); }
    QString profile() const { return m_profile.path(); }

private:
    QStringList m_extra;
    bool m_showsPages = true;
    QTemporaryDir m_profile;
    QProcess m_process;
};
