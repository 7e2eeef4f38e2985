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
// Its state lives in memory; state(), restore() and the journal give it to DevServerStateFile, which
// keeps it on disk for the hkw-devserver program, and changed() tells after every request that changed it.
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
    // The alerts, newest first.
    Json history() const;
    const Json &devices() const { return m_devices; }

    // Everything a request can change, as one JSON document, and back. restore() takes a document that
    // state() wrote; it throws DecodeError for anything else (an item of a shape the routes cannot
    // use, too) and then leaves the state as it was.
    Json state() const;
    void restore(const Json &state);

    // The changes one at a time, as records for an append-only log: while kept, every change adds
    // records that apply() replays on the state as it stood before it. apply() throws DecodeError for a
    // record takeJournal() did not give and then leaves the state as it was.
    void keepJournal(bool keep);
    QList<Json> takeJournal();
    void apply(const Json &change);

    // Throws DecodeError unless `monitor` is a listed watcher the routes can work on: an object whose
    // "rule" is an object with a text "id" and an object "delivery" (and "source", when given).
    static void checkMonitor(const Json &monitor);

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
    // A rule the routes could not work on throws DecodeError (the request is refused).
    Json addMonitor(Json rule);
    // Drops what belongs to a removed watcher: its conversation, page session and webhook.
    void forget(const QString &ruleId);
    // Journal records (DevServerState.cpp): a change as it is, and a watcher as it now stands.
    void note(Json change);
    void noteRule(const QString &id);

    StubServer *m_server;
    Json m_monitors = Json::array();
    Json m_history = Json::array(); // oldest first
    Json m_devices = Json::array();
    int m_sequence = 0;
    QHash<QString, Json> m_conversations;                  // rule -> saved turns
    QHash<QString, QMap<QString, Json>> m_surfacePreferences; // surface -> rule -> preference
    Json m_secrets = Json::array();                        // never holds a value
    Json m_connections = Json::array();
    Json m_pageSessions = Json::object(); // rule -> what was handed over (counts only, never a cookie or value)
    Json m_hooks = Json::object();        // webhook token -> rule
    bool m_keepJournal = false;
    QList<Json> m_journal;
    TaskSlot m_keepAlive;
};
