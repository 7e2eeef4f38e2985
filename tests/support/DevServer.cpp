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

// The event-stream frame of an alert kept in the history.
QByteArray frameOf(const Json &item)
{
    const Json alert{{"eventId", item["id"]},
                     {"ruleId", item["ruleId"]},
                     {"title", item["title"]},
                     {"body", item["body"]},
                     {"soundKey", item.value("soundKey", std::string("soft_chime"))},
                     {"urgency", item.value("urgency", std::string("normal"))},
                     {"firedAt", item["firedAt"]}};
    return "id: " + QByteArray::fromStdString(item["id"].get<std::string>()) + "\ndata: " + json::dump(alert) + "\n\n";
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
                      // The interpreter models an account server names for its two tiers.
                      return StubReply::json(Json{{"id", user.toStdString()},
                                                  {"email", user.toStdString() + "@dev.invalid"},
                                                  {"intentModels", {{"fast", "deepseek-flash"}, {"smart", "deepseek-v4-pro"}}}});
                  }));
    server->route("POST", QStringLiteral("/v1/devices"), signedIn([this](const StubRequest &request) {
                      try {
                          m_devices.push_back(request.json());
                          note(Json{{"add", "devices"}, {"value", m_devices.back()}});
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
    server->route("GET", QStringLiteral("/v1/alerts"), signedIn([this](const StubRequest &) { return StubReply::json(history()); }));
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
    // A stream opened with the last alert the device saw starts with every alert since, oldest first:
    // nothing sent while the device was away is lost. An identifier this server does not know replays
    // nothing.
    server->setStreamStart([self](const StubRequest &request) {
        const QByteArray last = request.header("last-event-id");
        QByteArray frames;
        if (last.isEmpty() || !self)
            return frames;
        const std::string seen = last.toStdString();
        const Json &history = self->m_history;
        for (std::size_t i = history.size(); i-- > 0;) {
            if (history[i]["id"] == seen) {
                for (std::size_t next = i + 1; next < history.size(); ++next)
                    frames += frameOf(history[next]);
                break;
            }
        }
        return frames;
    });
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
    m_history.push_back(Json{{"id", id.toStdString()},
                             {"ruleId", ruleId.toStdString()},
                             {"title", title.toStdString()},
                             {"body", body.toStdString()},
                             {"soundKey", soundKey.toStdString()},
                             {"urgency", urgency.toStdString()},
                             {"firedAt", firedAt.toStdString()}});
    note(Json{{"add", "history"}, {"value", m_history.back()}});
    m_server->pushRaw(frameOf(m_history.back()));
    Q_EMIT changed();
    return id;
}
