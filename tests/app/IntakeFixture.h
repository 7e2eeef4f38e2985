#pragma once

// A connected app model against the development server, with watchers the test lists, a fixed output
// route, and the log lines of the "app" area kept for the test.

#include "account/ProtectedKeychainStore.h"
#include "account/ProtectedStorageError.h"
#include "alerts/SoundPlayer.h"
#include "api/ApiError.h"
#include "app/AlertIntake.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/DeviceWatcherSync.h"
#include "app/SessionController.h"
#include "app/SessionSource.h"
#include "companions/PrivateChatsService.h"
#include "platform/Clock.h"
#include "platform/OutputRouteProbe.h"
#include "platform/UserDefaults.h"
#include "sitevisits/SiteVisitsService.h"

#include "ApiTestSupport.h"
#include "Coro.h"
#include "DevServer.h"
#include "MemoryVault.h"
#include "StubServer.h"

#include <QMetaMethod>
#include <QMutex>
#include <QRecursiveMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace intake {

// The lines logged in the "app" area while it lives. Other threads log too: the handler and the
// object's end take turns under one lock.
class LogLines
{
public:
    LogLines()
    {
        QMutexLocker guard(&lock());
        instance() = this;
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        QMutexLocker guard(&lock());
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker guard(&lock());
        return m_lines;
    }
    int count(const QString &line) const { return int(lines().count(line)); }
    void clear()
    {
        QMutexLocker guard(&lock());
        m_lines.clear();
    }

private:
    static LogLines *&instance()
    {
        static LogLines *current = nullptr;
        return current;
    }
    static QRecursiveMutex &lock()
    {
        static QRecursiveMutex mutex;
        return mutex;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker guard(&lock());
        LogLines *self = instance();
        if (!self)
            return;
        if (context.category && QByteArray(context.category) == "app.harkwell.macos/app")
            self->m_lines.append(message);
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// A session that is always there (no session store behind it).
struct FakeSession final : SessionSource
{
    QCoro::Task<Restore> restore() override { co_return Restore::restored; }
    QCoro::Task<QString> accessToken() override { co_return QStringLiteral("tok"); }
    std::optional<QString> email() const override { return std::nullopt; }
};

// Protected values in memory; every write is kept in order.

// Watchers of this computer: some are mirrored to server rules.
struct MirroringSiteVisits final : SiteVisitsService
{
    QStringList mirrored;
    QList<std::optional<QString>> selected;
    void selectAccount(const std::optional<QString> &account) override { selected.append(account); }
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return std::nullopt; }
    bool needsPageReading() const override { return false; }
    void setRequiresLocalRule(bool) override {}
    bool mirrorsServerRule(const QString &ruleId) const override { return mirrored.contains(ruleId); }
};

// Private conversations: the test raises the centre's signals.
struct CallingPrivateChats final : PrivateChatsService
{
    void activation(const PrivateChatRequest &request) { Q_EMIT activationTested(request); }
    void alert(const PrivateChatRequest &request, int count) { Q_EMIT alerted(request, count); }
    // Someone listens for the announcements.
    bool activationHeard() const { return isSignalConnected(QMetaMethod::fromSignal(&PrivateChatsService::activationTested)); }
    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    std::optional<QString> storageError() const override { return std::nullopt; }
    QList<Record> records() const override { return {}; }
    std::optional<PrivateChatRequest> parse(const QString &, const QStringList &) const override { return std::nullopt; }
    int suspensions = 0;
    void suspendStorage() override { ++suspensions; }

private:
    std::optional<QString> m_account;
};

// The browser as the sign-in uses it: it opens the approval page on the loopback account server, which
// approves at once, and follows the page on to the program's loopback listener with the ticket, as the
// page's script does. Only loopback addresses are visited.
class StandInBrowser : public QObject
{
public:
    QList<QUrl> opened;
    bool approves = true;
    int handedOver = 0; // tickets taken to the listener

    bool open(const QUrl &url)
    {
        opened.append(url);
        if (!approves || url.host() != QStringLiteral("127.0.0.1"))
            return true;
        QNetworkReply *page = m_network.get(QNetworkRequest(url));
        QObject::connect(page, &QNetworkReply::finished, this, [this, page, url] {
            page->deleteLater();
            const QString text = QString::fromUtf8(page->readAll());
            const auto ticket = QRegularExpression(QStringLiteral("ticket=([A-Za-z0-9_-]+)")).match(text);
            const QString port = QUrlQuery(url.fragment()).queryItemValue(QStringLiteral("port"));
            if (!ticket.hasMatch() || port.isEmpty())
                return;
            QNetworkReply *handoff = m_network.get(QNetworkRequest(
                QUrl(QStringLiteral("http://127.0.0.1:%1/pealmark/approved?ticket=%2").arg(port, ticket.captured(1)))));
            QObject::connect(handoff, &QNetworkReply::finished, this, [this, handoff] {
                handoff->deleteLater();
                ++handedOver;
            });
        });
        return true;
    }

private:
    QNetworkAccessManager m_network;
};

// One listed watcher: its rule's id, with the source, delivery and activity the test gives.
inline Json watcher(const char *id, Json source = Json{{"provider", "stripe"}}, Json delivery = Json::object(), bool active = true,
                    Json trigger = Json{{"mode", "every_event"}})
{
    delivery["soundKey"] = delivery.value("soundKey", std::string("cash"));
    delivery["urgency"] = delivery.value("urgency", std::string("normal"));
    return Json{{"rule",
                 {{"id", id},
                  {"name", id},
                  {"source", source},
                  {"trigger", trigger},
                  {"delivery", delivery},
                  {"active", active},
                  {"updatedAt", "2026-12-01T10:00:00Z"}}},
                {"health", "healthy"}};
}

// A default output that is a pair of headphones.
inline AudioSinkInfo headphonesSink()
{
    AudioSinkInfo sink;
    sink.name = QStringLiteral("alsa_output.usb");
    sink.description = QStringLiteral("USB Headset");
    sink.activePortKind = AudioSinkInfo::PortKind::headphones;
    return sink;
}

inline QString newAlertId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline Json alertFrame(const QString &id, std::optional<QString> ruleId, const QString &title = QStringLiteral("Venda"),
                       const QString &body = QStringLiteral("R$ 10,00"))
{
    Json frame{{"eventId", id.toStdString()}, {"title", title.toStdString()}, {"body", body.toStdString()}, {"soundKey", "cash"},
               {"urgency", "normal"}};
    if (ruleId)
        frame["ruleId"] = ruleId->toStdString();
    return frame;
}

inline Alert alertOf(const Json &frame)
{
    return json::decode<Alert>(frame);
}

class IntakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        OutputRouteProbe::setSystem(route);
    }
    void TearDown() override
    {
        model.reset();
        OutputRouteProbe::setSystem(nullptr);
    }

    // Builds the model; `silent` gives the band a player without sounds. With `withStore` the session is
    // the program's own session store over the in-memory vault.
    void make(bool silent = true, std::function<void(AppModel::Dependencies &)> customise = {}, bool withStore = false)
    {
        AppModel::Dependencies deps;
        deps.clock = clock;
        AppConfig config;
        config.apiBaseURL = server.url();
        deps.config = config;
        if (!withStore)
            deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<FakeSession>(); };
        deps.readSaved = [v = vault](QString key) { return readVault(v, std::move(key)); };
        deps.writeSaved = [v = vault](std::optional<QString> value, QString key) { return writeVault(v, std::move(value), std::move(key)); };
        deps.installStorageHelper = [] {};
        if (silent)
            deps.overlaySounds = std::make_unique<SoundPlayer>(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent"));
        auto visits = std::make_unique<MirroringSiteVisits>();
        siteVisits = visits.get();
        deps.siteVisits = std::move(visits);
        auto chats = std::make_unique<CallingPrivateChats>();
        privateChats = chats.get();
        deps.privateChats = std::move(chats);
        if (customise)
            customise(deps);
        model = std::make_unique<AppModel>(std::move(deps));
    }

    void listWatchers(Json monitors)
    {
        server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(std::move(monitors)));
    }

    // Starts the model and waits until it listens with its watchers loaded.
    void startListening()
    {
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; }))
            << model->session().connection().text.toStdString();
    }

    int monitorLoads() const { return int(server.requestsTo("GET", "/v1/monitors").size()); }

    // Server rules this computer still owes a deletion, as kept in the settings.
    QStringList owed() const
    {
        return UserDefaults::standard().stringList(DeviceWatcherSync::deletedDeviceWatchersKeyPrefix + model->deviceSync().account().value_or(QString()));
    }

    // The stages the server received receipts for, for one alert, in arrival order.
    QStringList receipts(const QString &id) const
    {
        QStringList stages;
        for (const StubRequest &request : server.requestsTo("POST", ("/v1/alerts/" + id + "/receipts").toUtf8()))
            stages.append(QString::fromStdString(request.json().value("stage", std::string())));
        return stages;
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    DevServer dev{&server};
    ManualClock manualClock;
    Clock *clock = &manualClock;
    std::shared_ptr<FixedOutputRouteProbe> route = std::make_shared<FixedOutputRouteProbe>();
    std::shared_ptr<Vault> vault = std::make_shared<Vault>();
    MirroringSiteVisits *siteVisits = nullptr;
    CallingPrivateChats *privateChats = nullptr;
    std::unique_ptr<AppModel> model;
    LogLines log;
};

} // namespace intake
