// Quitting the real program while protected storage works: the program started as the desktop starts
// it, signed in against the stand-in account server, which renews the session on every refresh and gives
// it a short life, and its protected item in the session's real keyring.

#include "DevServer.h"
#include "Keyring.h"
#include "SignInRoutes.h"
#include "StubServer.h"
#include "support/Coro.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// The refresh token kept in the program's protected item.
std::optional<QString> savedRefreshToken()
{
    const std::optional<QByteArray> item = Keyring::lookup(Keyring::helperService, Keyring::itemAccount);
    if (!item)
        return std::nullopt;
    const Json snapshot = Json::parse(item->toStdString());
    const auto values = snapshot.find("values");
    if (values == snapshot.end() || !values->contains("refreshToken"))
        return std::nullopt;
    return QString::fromStdString((*values)["refreshToken"].get<std::string>());
}

// The built program, against the stand-in server, signed in by its saved session. Its settings and the
// installed storage helper stay in this test's folders from one start to the next.
class Program
{
public:
    explicit Program(const QUrl &server)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HKW_API_BASE_URL"), server.toString());
        environment.remove(QStringLiteral("HKW_DEV_USER_SUB"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void terminate() { m_process.terminate(); }
    // The event loop keeps running meanwhile: the server goes on answering.
    bool ended(int timeoutMs) { return spinUntil([&] { return !running(); }, timeoutMs); }
    bool endedCleanly() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    QString howItEnded() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit status %1").arg(m_process.exitCode())
                                                              : QStringLiteral("a crash");
    }

private:
    QProcess m_process;
};

// Whether a storage helper of the program runs now.
bool storageHelperRunning(qint64 program)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …; the name may hold spaces, so the fields after it are read from its end.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == "PealmarkStorage" && rest.size() > 1 && rest.at(1).toLongLong() == program)
            return true;
    }
    return false;
}

// The session's keyring stops answering while this is held: a protected read or write waits in the
// storage helper until it is released.
class HeldKeyring
{
public:
    HeldKeyring()
    {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        if (pid.isValid() && pid.value() > 0 && ::kill(pid_t(pid.value()), SIGSTOP) == 0)
            m_pid = pid_t(pid.value());
    }
    ~HeldKeyring() { release(); }
    HeldKeyring(const HeldKeyring &) = delete;
    HeldKeyring &operator=(const HeldKeyring &) = delete;

    bool held() const { return m_pid > 0; }
    void release()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

} // namespace

// The desktop's tray: a status-notifier watcher on the session bus, to which the program hands its tray
// item. The item's menu is clicked as a desktop panel clicks it, over the bus.
class TrayHost : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool listen()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~TrayHost() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // Clicks the entry of that label in the menu of the tray item of the program with that pid.
    bool click(qint64 program, const QString &label)
    {
        QString service;
        for (const QString &item : std::as_const(m_items))
            if (QDBusConnection::sessionBus().interface()->servicePid(item).value() == uint(program))
                service = item;
        if (service.isEmpty())
            return false;
        const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
        QDBusMessage layout = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("GetLayout"));
        layout.setArguments({0, -1, QStringList{QStringLiteral("label")}});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return false;
        const std::optional<int> id = entryLabelled(reply.arguments().at(1).value<QDBusArgument>(), label);
        if (!id)
            return false;
        QDBusMessage event = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("Event"));
        event.setArguments({*id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        return QDBusConnection::sessionBus().call(event, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    // The entry of that label in a menu layout (id, properties, children), found depth first.
    static std::optional<int> entryLabelled(const QDBusArgument &node, const QString &label)
    {
        int id = 0;
        QVariantMap properties;
        QList<QDBusArgument> children;
        node.beginStructure();
        node >> id >> properties;
        node.beginArray();
        while (!node.atEnd()) {
            QDBusVariant child;
            node >> child;
            children.append(child.variant().value<QDBusArgument>());
        }
        node.endArray();
        node.endStructure();
        if (properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
            return id;
        for (const QDBusArgument &child : std::as_const(children))
            if (const std::optional<int> found = entryLabelled(child, label))
                return found;
        return std::nullopt;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        // An item names its bus name, or only its object path on the caller's connection.
        m_items.append(service.startsWith(QLatin1Char('/')) ? message().service() : service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    QStringList m_items;
};

namespace {

class QuitLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // Renewed on every refresh, and due for renewal a second after each: 61 s, of which the last 60
        // count as expiring.
        routes.accessLifetime = 61;
        ASSERT_NO_FATAL_FAILURE(saveSession());
    }
    void TearDown() override { Keyring::clear(Keyring::helperService, Keyring::itemAccount); }

    // A session the server knows, saved in the program's protected item.
    void saveSession()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        const Json snapshot{{"version", 1},
                            {"values", Json{{"refreshToken", routes.issueRefreshToken().toStdString()}}},
                            {"migrated", Json::array({"refreshToken"})}};
        ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, QByteArray::fromStdString(snapshot.dump())));
    }
    // Whether the server would still renew a session with this refresh token.
    bool isLive(const std::optional<QString> &token) const
    {
        if (!token)
            return false;
        const QByteArray digest = QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex();
        return routes.state()["refreshTokens"].contains(digest.toStdString());
    }

    // The program reaches the event stream: its saved session was renewed.
    bool signedIn() { return server.waitForStreams(1, 30000); }
    // The next renewal comes once the stream is reopened, after the session became due for renewal.
    void renewSoon()
    {
        spin(1100);
        server.closeStreams();
    }
    bool streamGone() { return spinUntil([&] { return server.streamCount() == 0; }, 10000); }
    // The start's requests are answered and their renewals written: none for 1.5 s, and no helper running.
    bool quiet(qint64 program)
    {
        QElapsedTimer since;
        since.start();
        const QMetaObject::Connection renewed = QObject::connect(&routes, &SignInRoutes::changed, [&since] { since.restart(); });
        const bool done = spinUntil([&] { return since.elapsed() > 1500 && !storageHelperRunning(program); }, 20000);
        QObject::disconnect(renewed);
        return done;
    }

    StubServer server;
    DevServer dev{&server};
    SignInRoutes routes{&server};
};

} // namespace

// A quit while the keyring holds a write of the renewed session: the program waits for the write and
// then ends without a crash, the item holding the renewed session. Held past the quit's wait, the write
// is given up and the program still ends cleanly.
TEST_F(QuitLiveTest, AQuitWhileAProtectedWriteIsHeldWaitsForItAndEndsCleanly)
{
    TrayHost tray;
    ASSERT_TRUE(tray.listen());
    const struct
    {
        const char *name;
        bool fromTray;
        bool releasedInTime;
    } cases[] = {
        {"SIGTERM", false, true},
        {"the tray's Quit", true, true},
        {"SIGTERM, the keyring held past the quit's wait", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(saveSession());
        Program program(server.url());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(signedIn()) << "the saved session was not restored";
        ASSERT_TRUE(quiet(program.pid())) << "the program goes on renewing its session";
        const std::optional<QString> before = savedRefreshToken();
        {
            HeldKeyring keyring;
            ASSERT_TRUE(keyring.held());
            int renewals = 0;
            const QMetaObject::Connection counting = QObject::connect(&routes, &SignInRoutes::changed, [&] { ++renewals; });
            renewSoon();
            ASSERT_TRUE(spinUntil([&] { return renewals > 0 && storageHelperRunning(program.pid()); }, 20000))
                << "no renewal is being written";
            QObject::disconnect(counting);
            if (c.fromTray)
                ASSERT_TRUE(tray.click(program.pid(), QStringLiteral("Quit"))) << "the tray item's Quit could not be clicked";
            else
                program.terminate();
            if (c.releasedInTime) {
                spin(1000);
                EXPECT_TRUE(program.running()) << "the program ended before the write it had started";
            } else {
                EXPECT_TRUE(program.ended(30000)) << "the program waits for the keyring without end";
            }
        }
        ASSERT_TRUE(program.ended(20000));
        EXPECT_TRUE(program.endedCleanly()) << program.howItEnded().toStdString();
        const std::optional<QString> after = savedRefreshToken();
        if (c.releasedInTime) {
            EXPECT_TRUE(isLive(after)) << "the renewed session was not written";
        } else {
            EXPECT_EQ(after, before);
        }
        ASSERT_TRUE(streamGone());
    }
}

// A quit just after the server renewed the session, and so spent the saved refresh token: the renewed
// one is written before the program ends, so every next start is signed in. The answer takes 30 ms to
// leave: the earlier quits come while it is on its way, the last while it is being written.
TEST_F(QuitLiveTest, AQuitJustAfterARenewalKeepsTheRenewedSession)
{
    routes.refreshAnswerDelayMs = 30;
    for (const int delayMs : {1, 10, 25, 60}) {
        SCOPED_TRACE(delayMs);
        Program program(server.url());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(signedIn()) << "the start after the last quit is signed out";
        bool quitting = false;
        const QMetaObject::Connection quit = QObject::connect(&routes, &SignInRoutes::changed, [&] {
            if (!std::exchange(quitting, true))
                QTimer::singleShot(delayMs, [&program] { program.terminate(); });
        });
        renewSoon();
        ASSERT_TRUE(program.ended(20000));
        QObject::disconnect(quit);
        EXPECT_TRUE(quitting);
        EXPECT_TRUE(program.endedCleanly()) << program.howItEnded().toStdString();
        ASSERT_TRUE(streamGone());
    }
    Program last(server.url());
    ASSERT_TRUE(last.started());
    EXPECT_TRUE(signedIn()) << "the start after the last quit is signed out";
}

#include "QuitLiveTest.moc"
