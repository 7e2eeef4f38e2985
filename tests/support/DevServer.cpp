#include "DevServer.h"

#include <QDateTime>
#include <QUuid>

namespace {

Json cannedMonitors()
{
    return Json::parse(R"([
  {"rule": {"id": "rule-sales", "name": "Vendas na loja",
            "source": {"provider": "stripe", "label": "Stripe"},
            "trigger": {"mode": "every_event"},
            "delivery": {"soundKey": "cash", "urgency": "high", "showAmount": true},
            "active": true, "updatedAt": "2026-12-01T10:00:00Z"},
   "health": "healthy", "lastAlertAt": "2026-12-15T18:30:00Z"},
  {"rule": {"id": "rule-page", "name": "Preço da página",
            "source": {"provider": "http", "targetUrl": "https://example.com/item",
                       "http": {"url": "https://example.com/item", "intervalSeconds": 300}},
            "trigger": {"mode": "threshold", "metric": "price", "direction": "down", "threshold": 100},
            "delivery": {"soundKey": "soft_chime", "urgency": "normal"},
            "active": true, "updatedAt": "2026-12-02T10:00:00Z"},
   "health": "pending"}
])");
}

Json limits(int activeRules, int keptPages)
{
    return Json{{"activeRules", activeRules}, {"keptPages", keptPages}, {"aiParsesPerMonth", 200}, {"devices", 3}, {"historyDays", 30}};
}

} // namespace

DevServer::DevServer(StubServer *server, QObject *parent, Clock &clock)
    : QObject(parent)
    , m_server(server)
    , m_monitors(cannedMonitors())
{
    QPointer<DevServer> self(this);
    m_keepAlive.start([self, &clock](std::stop_token token) { return keepStreamsAlive(self, &clock, std::move(token)); },
                      "devserver", "keep-alive");
    server->route("GET", QStringLiteral("/v1/me"), signedIn([](const StubRequest &request) {
                      QByteArray user = request.header("x-hkw-dev-user");
                      if (user.isEmpty())
                          user = "dev-user";
                      return StubReply::json(Json{{"id", user.toStdString()}, {"email", user.toStdString() + "@dev.invalid"}});
                  }));
    server->route("POST", QStringLiteral("/v1/devices"), signedIn([this](const StubRequest &request) {
                      try {
                          m_devices.push_back(request.json());
                      } catch (const DecodeError &) {
                          return StubReply::json(Json{{"message", "Invalid JSON."}}, 400);
                      }
                      return StubReply::json(Json{{"ok", true}});
                  }));
    server->route("GET", QStringLiteral("/v1/monitors"), signedIn([this](const StubRequest &) { return StubReply::json(m_monitors); }));
    server->route("GET", QStringLiteral("/v1/plans"), signedIn([](const StubRequest &) {
                      return StubReply::json(Json{{"currency", "brl"},
                                                  {"plans",
                                                   Json::array({Json{{"plan", "free"}, {"name", "Grátis"}, {"limits", limits(3, 0)}},
                                                                Json{{"plan", "pro"},
                                                                     {"name", "Pro"},
                                                                     {"limits", limits(50, 5)},
                                                                     {"prices", Json{{"month", 1990}, {"year", 19900}}}}})}});
                  }));
    server->route("GET", QStringLiteral("/v1/usage"), signedIn([this](const StubRequest &) {
                      return StubReply::json(Json{{"plan", "free"},
                                                  {"activeRules", int(m_monitors.size())},
                                                  {"billingAvailable", false},
                                                  {"limits", limits(3, 0)}});
                  }));
    server->route("GET", QStringLiteral("/v1/alerts"), signedIn([this](const StubRequest &) { return StubReply::json(m_history); }));
    server->route("POST", QStringLiteral("/v1/alerts/*/receipts"), signedIn([](const StubRequest &) { return StubReply::text(204); }));
    const auto testEvent = [this](const StubRequest &request) {
        QString message = QStringLiteral("Desktop test");
        try {
            const Json body = request.json();
            if (body.is_object() && body.contains("message") && body["message"].is_string())
                message = QString::fromStdString(body["message"].get<std::string>());
        } catch (const DecodeError &) {
        }
        const QString id = pushTestAlert(message);
        return StubReply::json(Json{{"eventId", id.toStdString()}});
    };
    server->route("POST", QStringLiteral("/v1/events/test"), signedIn(testEvent));
    server->route("POST", QStringLiteral("/v1/test-events"), testEvent);
    addWatcherRoutes();
}

DevServer::~DevServer()
{
    m_keepAlive.cancel();
}

QCoro::Task<void> DevServer::keepStreamsAlive(QPointer<DevServer> self, Clock *clock, std::stop_token token)
{
    for (;;) {
        const bool elapsed = co_await clock->sleep(keepAliveSeconds, token);
        if (!elapsed || !self)
            co_return;
        self->m_server->pushRaw(": keep-alive\n");
    }
}

StubServer::Handler DevServer::signedIn(StubServer::Handler handler)
{
    QPointer<DevServer> self(this);
    return [self, handler](const StubRequest &request) {
        if (!request.header("authorization").startsWith("Bearer ") || request.header("authorization").size() <= 7)
            return StubReply::json(Json{{"message", "Sign in to continue."}}, 401);
        StubReply reply = handler(request);
        if (self && request.method != "GET" && reply.status < 400)
            Q_EMIT self->changed();
        return reply;
    };
}

Json DevServer::state() const
{
    Json conversations = Json::object();
    for (auto it = m_conversations.cbegin(); it != m_conversations.cend(); ++it)
        conversations[it.key().toStdString()] = it.value();
    Json preferences = Json::object();
    for (auto surface = m_surfacePreferences.cbegin(); surface != m_surfacePreferences.cend(); ++surface) {
        Json rules = Json::object();
        for (auto rule = surface->cbegin(); rule != surface->cend(); ++rule)
            rules[rule.key().toStdString()] = rule.value();
        preferences[surface.key().toStdString()] = std::move(rules);
    }
    return Json{{"monitors", m_monitors},
                {"history", m_history},
                {"devices", m_devices},
                {"conversations", std::move(conversations)},
                {"surfacePreferences", std::move(preferences)},
                {"secrets", m_secrets},
                {"connections", m_connections},
                {"pageSessions", m_pageSessions},
                {"hooks", m_hooks}};
}

void DevServer::restore(const Json &state)
{
    const auto array = [&state](const char *key) {
        const auto it = state.find(key);
        if (it == state.end() || !it->is_array())
            throw DecodeError(key, "not a list");
        return *it;
    };
    const auto object = [&state](const char *key) {
        const auto it = state.find(key);
        if (it == state.end() || !it->is_object())
            throw DecodeError(key, "not an object");
        return *it;
    };
    if (!state.is_object())
        throw DecodeError("", "not an object");
    Json monitors = array("monitors");
    for (const Json &monitor : monitors) {
        if (!monitor.is_object() || !monitor.contains("rule") || !monitor["rule"].is_object() || !monitor["rule"].contains("id")
            || !monitor["rule"]["id"].is_string())
            throw DecodeError("monitors", "a watcher without a rule identifier");
    }
    Json history = array("history");
    Json devices = array("devices");
    Json secrets = array("secrets");
    Json connections = array("connections");
    Json pageSessions = object("pageSessions");
    Json hooks = object("hooks");
    const Json savedConversations = object("conversations");
    const Json savedPreferences = object("surfacePreferences");
    QHash<QString, Json> conversations;
    for (const auto &[rule, turns] : savedConversations.items())
        conversations.insert(QString::fromStdString(rule), turns);
    QHash<QString, QMap<QString, Json>> preferences;
    for (const auto &[surface, rules] : savedPreferences.items()) {
        if (!rules.is_object())
            throw DecodeError("surfacePreferences", "not an object");
        for (const auto &[rule, preference] : rules.items())
            preferences[QString::fromStdString(surface)].insert(QString::fromStdString(rule), preference);
    }
    m_monitors = std::move(monitors);
    m_history = std::move(history);
    m_devices = std::move(devices);
    m_secrets = std::move(secrets);
    m_connections = std::move(connections);
    m_pageSessions = std::move(pageSessions);
    m_hooks = std::move(hooks);
    m_conversations = std::move(conversations);
    m_surfacePreferences = std::move(preferences);
}

QString DevServer::pushTestAlert(const QString &message)
{
    return pushAlert(QStringLiteral("rule-sales"), QStringLiteral("Tollbeck"), message, QStringLiteral("cash"), QStringLiteral("high"));
}

QString DevServer::pushAlert(const QString &ruleId, const QString &title, const QString &body, const QString &soundKey,
                             const QString &urgency)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString firedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    ++m_sequence;
    const Json alert{{"eventId", id.toStdString()},
                     {"ruleId", ruleId.toStdString()},
                     {"title", title.toStdString()},
                     {"body", body.toStdString()},
                     {"soundKey", soundKey.toStdString()},
                     {"urgency", urgency.toStdString()},
                     {"firedAt", firedAt.toStdString()}};
    m_history.insert(m_history.begin(),
                     Json{{"id", id.toStdString()},
                          {"ruleId", ruleId.toStdString()},
                          {"title", title.toStdString()},
                          {"body", body.toStdString()},
                          {"firedAt", firedAt.toStdString()}});
    m_server->pushRaw("id: " + id.toUtf8() + "\ndata: " + json::dump(alert) + "\n\n");
    Q_EMIT changed();
    return id;
}
