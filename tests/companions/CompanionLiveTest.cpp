// The browser companion's whole road on the session's display: Debian's chromium with the installed
// companion, a loopback https page standing for the assistant's conversation, the bridge, the centre
// and the app model's band.

#include "IntakeFixture.h"

#include "alerts/OverlayController.h"
#include "alerts/StripeWindow.h"
#include "companions/PrivateChatCenter.h"
#include "platform/Bundle.h"
#include "support/Language.h"
#include "support/RunTask.h"
#include "support/TestCertificate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <csignal>
#include <unistd.h>

using namespace intake;

namespace {

const QString conversationHost = QStringLiteral("chat.example.test");

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// An https server on the loopback that answers every path with a page whose text it polls from "/text",
// so that the test can change what the conversation says.
class ConversationServer : public QObject
{
public:
    ConversationServer()
    {
        m_server.setSslConfiguration(TestCertificate::make(conversationHost).serverConfiguration());
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
            throw std::runtime_error("the conversation server could not listen");
    }

    int port() const { return m_server.serverPort(); }
    QString text = QStringLiteral("Nothing said yet.");

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const bool textOnly = buffer.startsWith("GET /text ");
        m_buffers.remove(socket);
        const QByteArray body = textOnly ? text.toUtf8()
                                         : QByteArrayLiteral("<!doctype html><meta charset=utf-8><title>Conversation</title>"
                                                             "<p id=said></p><script>"
                                                             "setInterval(async () => { const r = await fetch('/text');"
                                                             " document.getElementById('said').textContent = await r.text(); }, 300);"
                                                             "</script>");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(textOnly ? "text/plain" : "text/html")
                      + "; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Debian's chromium with a fresh profile and the installed companion, the conversation host mapped to
// the loopback server, and DevTools on a loopback port for the test's clicks.
class Browser
{
public:
    Browser(const QString &extension, int conversationPort, QStringList extra = {})
        : m_extension(extension), m_conversationPort(conversationPort), m_extra(std::move(extra))
    {
    }
    ~Browser() { stop(m_process); }

    QStringList arguments(const QString &address) const
    {
        QStringList arguments{QStringLiteral("--user-data-dir=") + m_profile.path(),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--password-store=basic"),
                              QStringLiteral("--test-type"),
                              QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--ignore-certificate-errors"),
                              QStringLiteral("--host-resolver-rules=MAP ") + conversationHost + QStringLiteral(":443 127.0.0.1:")
                                  + QString::number(m_conversationPort)};
        if (!m_extension.isEmpty())
            arguments << QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch")
                      << QStringLiteral("--load-extension=") + m_extension;
        arguments << m_extra << address;
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        return arguments;
    }

    void start(const QString &address)
    {
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("chromium")));
        m_process.setArguments(arguments(address));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("chromium did not start");
    }

    // Hands an address to the running browser, as the desktop's opener would.
    bool open(const QUrl &address) const
    {
        return QProcess::startDetached(QStandardPaths::findExecutable(QStringLiteral("chromium")), arguments(address.toString()));
    }

    // Evaluates a script in the first page whose address begins with `prefix`; the result's text, or
    // none while there is no such page yet.
    std::optional<QString> evaluate(const QString &prefix, const QString &script)
    {
        QFile portFile(m_profile.path() + QStringLiteral("/DevToolsActivePort"));
        if (!portFile.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray devtoolsPort = portFile.readLine().trimmed();
        QNetworkAccessManager network;
        QNetworkReply *list = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(devtoolsPort)
                                                               + QStringLiteral("/json/list"))));
        spinUntil([&] { return list->isFinished(); }, 5000);
        const Json targets = Json::parse(list->readAll().toStdString(), nullptr, false);
        list->deleteLater();
        if (!targets.is_array())
            return std::nullopt;
        for (const Json &target : targets) {
            if (target.value("type", "") != "page" || !QString::fromStdString(target.value("url", "")).startsWith(prefix))
                continue;
            QWebSocket socket;
            socket.open(QUrl(QString::fromStdString(target.value("webSocketDebuggerUrl", ""))));
            if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
                return std::nullopt;
            std::optional<QString> result;
            QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &message) {
                const Json reply = Json::parse(message.toStdString(), nullptr, false);
                if (reply.is_object() && reply.value("id", 0) == 1)
                    result = QString::fromStdString(reply["result"]["result"].value("value", Json("")).dump());
            });
            socket.sendTextMessage(QString::fromUtf8(
                json::dump(Json{{"id", 1}, {"method", "Runtime.evaluate"}, {"params", {{"expression", script.toStdString()}}}})));
            spinUntil([&] { return result.has_value(); }, 5000);
            return result;
        }
        return std::nullopt;
    }

private:
    QString m_extension;
    int m_conversationPort;
    QStringList m_extra;
    QTemporaryDir m_profile;
    QProcess m_process;
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// Chromium shows its pages to the accessibility readers only while the session says accessibility is
// on; the other test programs of the session find it off again afterwards.
struct AccessibilityOn
{
    AccessibilityOn() { set(true); }
    ~AccessibilityOn() { set(false); }
    static void set(bool on)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        message.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on))});
        QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    }
};

bool privateConversationShowing(AppModel &model, const QString &word)
{
    const auto &current = model.overlay().presentations().current;
    if (!current || current->title != QStringLiteral("Private conversation") || !current->body.contains(word))
        return false;
    const QList<StripeWindow *> &windows = model.overlay().windows();
    return !windows.isEmpty() && std::all_of(windows.cbegin(), windows.cend(), [](StripeWindow *w) { return w->isVisible(); });
}

// The private chats' document kept in `saved` in place of protected storage.
void keepIn(QHash<QString, QString> &saved, PrivateChatCenter::Dependencies &chats)
{
    chats.read = [&saved](const QString &key) {
        return saved.contains(key) ? PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::value, saved.value(key)}
                                   : PrivateChatSavedState::Read{PrivateChatSavedState::Read::Kind::missing, {}};
    };
    chats.write = [&saved](const std::optional<QString> &value, const QString &key) {
        saved.insert(key, value.value_or(QString()));
        return true;
    };
}

} // namespace

TEST_F(IntakeTest, TheCompanionApprovesAConversationAndEachNewWordBecomesABand)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty());
    QTemporaryDir folder;
    ConversationServer conversation;

    // The companion as the program ships it, with its identity pointing at this test's bridge port.
    const int bridgePort = freePort();
    QFile identityFile(Bundle::resource(QStringLiteral("BrowserCompanion.json")));
    ASSERT_TRUE(identityFile.open(QIODevice::ReadOnly));
    std::optional<BrowserBridge::Identity> identity = BrowserBridge::identityFrom(identityFile.readAll());
    ASSERT_TRUE(identity);
    identity->port = bridgePort;
    const QString source = folder.filePath(QStringLiteral("resources/BrowserCompanion"));
    QDir().mkpath(source);
    for (const QFileInfo &file : QDir(Bundle::resource(QStringLiteral("BrowserCompanion"))).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(file.filePath(), source + QLatin1Char('/') + file.fileName()));
    QFile identityCopy(source + QStringLiteral("/identity.json"));
    ASSERT_TRUE(identityCopy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    identityCopy.write(json::dump(Json{{"extensionId", identity->extensionID.toStdString()}, {"port", bridgePort}}));
    identityCopy.close();
    const QString installed = folder.filePath(QStringLiteral("data/BrowserCompanion"));

    Browser browser(installed, conversation.port());
    PrivateChatCenter *center = nullptr;
    QHash<QString, QString> saved;
    listWatchers(Json::array());
    make(false, [&](AppModel::Dependencies &deps) {
        PrivateChatCenter::Dependencies chats;
        chats.clock = clock;
        keepIn(saved, chats);
        chats.bridge = std::make_unique<BrowserBridge>(*identity);
        chats.openAddress = [&browser](const QUrl &url) { return browser.open(url); };
        chats.confirmObserveHere = [](const PrivateChatRequest &) { return false; };
        chats.companionSource = source;
        chats.companionDestination = installed;
        auto owned = std::make_unique<PrivateChatCenter>(std::move(chats));
        center = owned.get();
        deps.privateChats = std::move(owned);
    });
    ASSERT_TRUE(center->bridgeReady());
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(installed + QStringLiteral("/manifest.json")); }));
    startListening();
    ASSERT_TRUE(center->storageReady());

    const QString address = QStringLiteral("https://") + conversationHost + QStringLiteral("/c/live-1");
    browser.start(address);
    ASSERT_TRUE(spinUntil([&] { return center->companionPresent(); }, 60000)) << "the companion never announced itself";

    const std::optional<QUuid> id = runTask(center->authorize(
        PrivateChatRequest{address, QStringLiteral("shipped"), QStringLiteral("#16A34A"), std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(id);
    ASSERT_TRUE(spinUntil([&] { return center->status(*id) == expected("Aguardando sua aprovação no navegador", "Waiting for your approval in the browser"); }));

    // The companion turned the approval tab into its page; the user approves there.
    const QString approvalPage = QStringLiteral("chrome-extension://") + identity->extensionID + QStringLiteral("/approve.html");
    const QString click = QStringLiteral("(() => { if (document.getElementById('ask').hidden) return false;"
                                         " document.getElementById('approve').click(); return true; })()");
    ASSERT_TRUE(spinUntil([&] { return browser.evaluate(approvalPage, click) == QStringLiteral("true"); }, 60000))
        << "the approval page never asked; it shows: "
        << browser.evaluate(approvalPage, QStringLiteral("document.body.innerText")).value_or(QStringLiteral("nothing")).toStdString();
    ASSERT_TRUE(spinUntil([&] { return center->storedRecords().first().browserToken.has_value(); }, 20000));

    // The first reading sets the base; the conversation then says the word twice.
    // Saved once the status says so; the watcher's announcement has been shown by then.
    ASSERT_TRUE(spinUntil([&] { return center->storedRecords().first().browserBaselineEstablished == true; }, 30000));
    ASSERT_TRUE(spinUntil([&] {
        return center->status(*id) == expected("Observando no navegador · verificado agora", "Observing in browser · checked just now");
    }));
    model->overlay().clear();
    conversation.text = QStringLiteral("It is shipped. Yes, shipped.");
    ASSERT_TRUE(spinUntil([&] { return privateConversationShowing(*model, QStringLiteral("shipped")); }, 30000));
    EXPECT_TRUE(model->overlay().presentations().current->body.contains(QStringLiteral("2")));
    EXPECT_EQ(center->storedRecords().first().matches, 2);
    ASSERT_EQ(center->history().size(), 1);
    EXPECT_EQ(center->history().first().count, 2);
}

TEST_F(IntakeTest, AConversationShownInTheBrowserIsReadOnThisComputerAndEachNewWordBecomesABand)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty());
    QTemporaryDir folder;
    ConversationServer conversation;
    const AccessibilityOn accessibility;
    Browser browser(QString(), conversation.port(), {QStringLiteral("--force-renderer-accessibility")});

    PrivateChatCenter *center = nullptr;
    QHash<QString, QString> saved;
    listWatchers(Json::array());
    make(false, [&](AppModel::Dependencies &deps) {
        PrivateChatCenter::Dependencies chats;
        chats.clock = clock;
        keepIn(saved, chats);
        chats.bridge = std::make_unique<BrowserBridge>(BrowserBridge::Identity{freePort(), QStringLiteral("abcdefghijklmnopabcdefghijklmnop")});
        chats.openAddress = [](const QUrl &) { return false; };
        // The user agrees to have the conversation read here; the other watcher waits for the companion.
        chats.confirmObserveHere = [](const PrivateChatRequest &request) { return request.word == QLatin1String("shipped"); };
        chats.companionSource = folder.filePath(QStringLiteral("none"));
        chats.companionDestination = folder.filePath(QStringLiteral("data/BrowserCompanion"));
        auto owned = std::make_unique<PrivateChatCenter>(std::move(chats));
        center = owned.get();
        deps.privateChats = std::move(owned);
    });
    startListening();

    const QString address = QStringLiteral("https://") + conversationHost + QStringLiteral("/c/native-1");
    browser.start(address);
    const std::optional<QUuid> id = runTask(center->authorize(
        PrivateChatRequest{address, QStringLiteral("shipped"), QStringLiteral("#16A34A"), std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(id);
    // The question is asked once the authorization has given up its turn.
    ASSERT_TRUE(spinUntil([&] { return center->storedRecords().first().nativeObservation == true; }));

    // The upkeep reads the page every 5 s of the model's clock.
    const auto cyclesUntil = [&](const std::function<bool()> &done) {
        for (int cycle = 0; cycle < 60; ++cycle) {
            if (spinUntil(done, 1000))
                return true;
            manualClock.advance(PrivateChatCenter::freshnessPeriod);
        }
        return false;
    };
    const auto base = [&] { return center->storedRecords().first().counts.contains(QStringLiteral("native-page")); };
    ASSERT_TRUE(cyclesUntil(base)) << center->status(*id).value_or(QStringLiteral("no status")).toStdString();
    // The status follows once the first counts are saved.
    const QString observing = expected("Observando a conversa aberta neste computador · verificado agora",
                                       "Observing displayed conversation on this computer · checked just now");
    EXPECT_TRUE(spinUntil([&] { return center->status(*id) == observing; }))
        << center->status(*id).value_or(QStringLiteral("no status")).toStdString();
    EXPECT_EQ(center->storedRecords().first().counts.value(QStringLiteral("native-page")), 0);

    // The conversation says the word twice: one band for the two.
    model->overlay().clear();
    conversation.text = QStringLiteral("It is shipped. Yes, shipped.");
    ASSERT_TRUE(cyclesUntil([&] { return privateConversationShowing(*model, QStringLiteral("shipped")); }));
    EXPECT_TRUE(model->overlay().presentations().current->body.contains(QStringLiteral("2")));
    EXPECT_EQ(center->storedRecords().first().matches, 2);
    ASSERT_EQ(center->history().size(), 1);

    // Read again unchanged: no new band. Once more said: one band for the one.
    model->overlay().clear();
    for (int cycle = 0; cycle < 3; ++cycle) {
        manualClock.advance(PrivateChatCenter::freshnessPeriod);
        spin(500);
    }
    EXPECT_FALSE(model->overlay().presentations().current);
    conversation.text = QStringLiteral("It is shipped. Yes, shipped. Shipped again!");
    ASSERT_TRUE(cyclesUntil([&] { return privateConversationShowing(*model, QStringLiteral("shipped")); }));
    EXPECT_TRUE(model->overlay().presentations().current->body.contains(QStringLiteral("1")));
    EXPECT_EQ(center->storedRecords().first().matches, 3);

    // A watcher whose approval was opened while no companion answers says so after 35 s.
    const std::optional<QUuid> quiet = runTask(center->authorize(
        PrivateChatRequest{address, QStringLiteral("quiet"), QStringLiteral("#16A34A"), std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(quiet);
    center->openBrowserCompanion(*quiet);
    const QString unavailable = expected("Conexão com o navegador indisponível. O monitor ainda não começou.",
                                         "Browser connection unavailable. Monitoring has not started.");
    ASSERT_TRUE(cyclesUntil([&] { return center->status(*quiet) == unavailable; }));
}
