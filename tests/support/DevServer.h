#pragma once

#include "StubServer.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"

#include <QHash>
#include <QPointer>
#include <QMap>
#include <QObject>

// The development account server: a StubServer with canned answers for the account, this computer's
// registration, plans, usage, the watcher list, the alert history and receipts, and a test event that
// pushes an alert onto every open stream (POST /v1/events/test, also /v1/test-events). Every route but
// the test event and a watcher's webhook needs a bearer token. Tests can still add or replace routes.
// Like a production event-stream server, it writes a comment line to every open stream every 25 s, so
// that a client's idle time-out never ends a quiet stream.
// Its state lives in memory; state() and restore() give it to DevServerStateFile, which keeps it on
// disk for the hkw-devserver program, and changed() tells after every request that changed it.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(StubServer *server, QObject *parent = nullptr, Clock &clock = Clock::system());
    ~DevServer() override;

    static constexpr double keepAliveSeconds = 25;

    // Pushes one alert frame onto every open stream and keeps it in the history; returns its identifier.
    QString pushTestAlert(const QString &message);
    // Pushes one alert of a watcher and keeps it in the history; returns its identifier.
    QString pushAlert(const QString &ruleId, const QString &title, const QString &body, const QString &soundKey,
                      const QString &urgency);

    const Json &monitors() const { return m_monitors; }
    const Json &history() const { return m_history; }
    const Json &devices() const { return m_devices; }

    // Everything a request can change, as one JSON document, and back. restore() takes a document that
    // state() wrote; it throws DecodeError for anything else and then leaves the state as it was.
    Json state() const;
    void restore(const Json &state);

Q_SIGNALS:
    // A request (or a test alert) changed the state.
    void changed();

private:
    // The handler behind a bearer-token check; changed() follows every answered request but a GET.
    StubServer::Handler signedIn(StubServer::Handler handler);
    static QCoro::Task<void> keepStreamsAlive(QPointer<DevServer> self, Clock *clock, std::stop_token token);

    // The interpreter, watcher changes, this computer's preferences and reports, device watchers, kept
    // pages, saved keys, tool servers and outside accounts (DevServerWatcherRoutes.cpp).
    void addWatcherRoutes();
    // The rule of a listed watcher, or nullptr.
    Json *ruleOf(const QString &id);
    // Lists a new watcher made of `rule` with a fresh identifier and update stamp; returns its rule.
    Json addMonitor(Json rule);
    // Drops what belongs to a removed watcher: its conversation, page session and webhook.
    void forget(const QString &ruleId);

    StubServer *m_server;
    Json m_monitors = Json::array();
    Json m_history = Json::array();
    Json m_devices = Json::array();
    int m_sequence = 0;
    QHash<QString, Json> m_conversations;                  // rule -> saved turns
    QHash<QString, QMap<QString, Json>> m_surfacePreferences; // surface -> rule -> preference
    Json m_secrets = Json::array();                        // never holds a value
    Json m_connections = Json::array();
    Json m_pageSessions = Json::object(); // rule -> what was handed over (counts only, never a cookie or value)
    Json m_hooks = Json::object();        // webhook token -> rule
    TaskSlot m_keepAlive;
};
