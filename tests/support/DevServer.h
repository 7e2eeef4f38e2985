#pragma once

#include "StubServer.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"

#include <QHash>
#include <QPointer>
#include <QMap>
#include <QObject>

// The development account server: a StubServer with canned, in-memory answers for the account, this
// computer's registration, plans, usage, the watcher list, the alert history and receipts, and a test
// event that pushes an alert onto every open stream (POST /v1/events/test, also /v1/test-events).
// Every route but the test event needs a bearer token. Tests can still add or replace routes.
// Like a production event-stream server, it writes a comment line to every open stream every 25 s, so
// that a client's idle time-out never ends a quiet stream.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(StubServer *server, QObject *parent = nullptr, Clock &clock = Clock::system());
    ~DevServer() override;

    static constexpr double keepAliveSeconds = 25;

    // Pushes one alert frame onto every open stream and keeps it in the history; returns its identifier.
    QString pushTestAlert(const QString &message);

    const Json &monitors() const { return m_monitors; }
    const Json &history() const { return m_history; }
    const Json &devices() const { return m_devices; }

private:
    StubServer::Handler signedIn(StubServer::Handler handler) const;
    static QCoro::Task<void> keepStreamsAlive(QPointer<DevServer> self, Clock *clock, std::stop_token token);

    // The interpreter, watcher changes, this computer's preferences and reports, device watchers, kept
    // pages, saved keys, tool servers and outside accounts (DevServerWatcherRoutes.cpp).
    void addWatcherRoutes();
    // The rule of a listed watcher, or nullptr.
    Json *ruleOf(const QString &id);
    // Lists a new watcher made of `rule` with a fresh identifier and update stamp; returns its rule.
    Json addMonitor(Json rule);

    StubServer *m_server;
    Json m_monitors = Json::array();
    Json m_history = Json::array();
    Json m_devices = Json::array();
    int m_sequence = 0;
    QHash<QString, Json> m_conversations;                  // rule -> saved turns
    QHash<QString, QMap<QString, Json>> m_surfacePreferences; // surface -> rule -> preference
    Json m_secrets = Json::array();                        // never holds a value
    Json m_connections = Json::array();
    TaskSlot m_keepAlive;
};
