// The development server's answers to the interpreter, watcher changes, this computer's preferences and
// reports, device watchers, kept pages, saved keys, tool servers and outside accounts. Saved key values,
// tool-server tokens and the contents of page sessions are never kept, sent back or printed.
#include "DevServer.h"
#include "DevInterpreter.h"

#include <QDateTime>
#include <QUuid>

namespace {

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The decoded path segment at `index` ("/v1/rules/<id>": index 3 is the id).
QString segmentAt(const StubRequest &request, int index)
{
    const QList<QByteArray> parts = request.path.split('/');
    return index < parts.size() ? QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(index))) : QString();
}

std::optional<Json> bodyObject(const StubRequest &request)
{
    try {
        Json body = request.json();
        if (body.is_object())
            return body;
    } catch (const DecodeError &) {
    }
    return std::nullopt;
}

StubReply invalid()
{
    return StubReply::json(Json{{"message", "Invalid JSON."}}, 400);
}

StubReply notFound()
{
    return StubReply::json(Json{{"message", "Not found."}}, 404);
}

QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

const char *authorizationPage(const QString &provider)
{
    if (provider == QLatin1String("youtube"))
        return "https://accounts.google.com/o/oauth2/v2/auth";
    if (provider == QLatin1String("mercadolivre"))
        return "https://auth.mercadolivre.com.br/authorization";
    if (provider == QLatin1String("stripe"))
        return "https://connect.stripe.com/oauth/authorize";
    if (provider == QLatin1String("tiktok"))
        return "https://www.tiktok.com/v2/auth/authorize/";
    return nullptr;
}

} // namespace

Json *DevServer::ruleOf(const QString &id)
{
    for (Json &monitor : m_monitors) {
        if (monitor["rule"]["id"] == id.toStdString())
            return &monitor["rule"];
    }
    return nullptr;
}

void DevServer::forget(const QString &ruleId)
{
    const std::string key = ruleId.toStdString();
    m_conversations.remove(ruleId);
    note(Json{{"drop", "conversations"}, {"key", key}});
    m_pageSessions.erase(key);
    note(Json{{"drop", "pageSessions"}, {"key", key}});
    for (auto it = m_hooks.begin(); it != m_hooks.end();) {
        if (*it == key) {
            note(Json{{"drop", "hooks"}, {"key", it.key()}});
            it = m_hooks.erase(it);
        } else {
            ++it;
        }
    }
}

Json DevServer::addMonitor(Json rule)
{
    rule["id"] = newId().toStdString();
    rule["updatedAt"] = nowText().toStdString();
    if (!rule.contains("active"))
        rule["active"] = true;
    if (!rule.contains("delivery"))
        rule["delivery"] = Json::object();
    Json monitor{{"rule", rule}, {"health", "pending"}};
    checkMonitor(monitor);
    m_monitors.push_back(std::move(monitor));
    note(Json{{"put", "monitors"}, {"value", m_monitors.back()}});
    return rule;
}

void DevServer::addWatcherRoutes()
{
    StubServer *server = m_server;

    // ---- the interpreter: pattern rules read the request, and the earlier lines of the same request ----
    server->route("POST", QStringLiteral("/v1/chat/intent"), signedIn([](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      QStringList earlier;
                      const auto context = body->find("context");
                      if (context != body->end() && context->is_array()) {
                          for (const Json &line : *context)
                              if (line.is_string())
                                  earlier.append(QString::fromStdString(line.get<std::string>()));
                      }
                      return StubReply::json(DevInterpreter::reply(text(*body, "message"), earlier, text(*body, "locale")));
                  }));
    server->route("POST", QStringLiteral("/v1/rules/from-intent"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body || !body->contains("intent") || !(*body)["intent"].is_object())
                          return invalid();
                      const Json &intent = (*body)["intent"];
                      Json rule{{"name", body->contains("name") ? (*body)["name"] : intent.value("name", Json("Monitor"))},
                                {"source", intent.value("source", Json{{"provider", "inbound"}})},
                                {"trigger", intent.value("trigger", Json{{"mode", "every_event"}})},
                                {"delivery", intent.value("delivery", Json{{"soundKey", "soft_chime"}, {"urgency", "normal"}})}};
                      Json created = addMonitor(std::move(rule));
                      const QString id = QString::fromStdString(created["id"].get<std::string>());
                      m_conversations[id] = body->value("conversation", Json::array());
                      if (!m_conversations[id].is_array())
                          m_conversations[id] = Json::array();
                      note(Json{{"put", "conversations"}, {"key", id.toStdString()}, {"value", m_conversations[id]}});
                      // A watcher fed by incoming requests gets its webhook address, shown once.
                      const Json provider = created["source"].value("provider", Json());
                      if (provider == "inbound" || provider == "site") {
                          const QString token = newId().remove(QLatin1Char('-'));
                          m_hooks[token.toStdString()] = id.toStdString();
                          note(Json{{"put", "hooks"}, {"key", token.toStdString()}, {"value", id.toStdString()}});
                          created["hookUrl"] = (m_server->url().toString() + QStringLiteral("/hooks/") + token).toStdString();
                      }
                      return StubReply::json(created, 201);
                  }));
    server->route("GET", QStringLiteral("/v1/rules/*/conversation"), signedIn([this](const StubRequest &request) {
                      const QString id = segmentAt(request, 3);
                      if (!ruleOf(id))
                          return notFound();
                      return StubReply::json(m_conversations.value(id, Json::array()));
                  }));
    server->route("PATCH", QStringLiteral("/v1/rules/*/refine"), signedIn([this](const StubRequest &request) {
                      const QString id = segmentAt(request, 3);
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      if (!ruleOf(id))
                          return notFound();
                      Json &turns = m_conversations[id];
                      if (!turns.is_array())
                          turns = Json::array();
                      const Json reply = "Ajustado.";
                      turns.push_back(Json{{"speaker", "person"}, {"text", text(*body, "message").toStdString()},
                                           {"exchangeId", text(*body, "exchangeId").toStdString()}});
                      turns.push_back(Json{{"speaker", "app"}, {"text", reply}, {"exchangeId", text(*body, "exchangeId").toStdString()}});
                      note(Json{{"put", "conversations"}, {"key", id.toStdString()}, {"value", turns}});
                      return StubReply::json(Json{{"conversationReply", reply}});
                  }));

    // ---- webhooks: anything posted to a watcher's address is one alert of that watcher ----
    server->route("POST", QStringLiteral("/hooks/*"), [this](const StubRequest &request) {
        const std::string token = segmentAt(request, 2).toStdString();
        const auto hook = m_hooks.find(token);
        const Json *rule = hook == m_hooks.end() ? nullptr : ruleOf(QString::fromStdString(hook->get<std::string>()));
        if (!rule)
            return notFound();
        QString message = QStringLiteral("Evento recebido");
        if (const auto body = bodyObject(request)) {
            for (const char *key : {"message", "text", "title", "event", "type"}) {
                if (const QString value = text(*body, key); !value.isEmpty()) {
                    message = value.left(200);
                    break;
                }
            }
        }
        const Json &delivery = (*rule)["delivery"];
        const auto textOr = [](const Json &object, const char *key, const QString &otherwise) {
            const QString value = text(object, key);
            return value.isEmpty() ? otherwise : value;
        };
        const QString id = pushAlert(text(*rule, "id"), textOr(*rule, "name", QStringLiteral("Webhook")), message,
                                     textOr(delivery, "soundKey", QStringLiteral("soft_chime")),
                                     textOr(delivery, "urgency", QStringLiteral("normal")));
        return StubReply::json(Json{{"eventId", id.toStdString()}}, 202);
    });

    // ---- changes of a rule ----
    server->route("DELETE", QStringLiteral("/v1/rules/*"), signedIn([this](const StubRequest &request) {
                      const std::string id = segmentAt(request, 3).toStdString();
                      for (auto it = m_monitors.begin(); it != m_monitors.end(); ++it) {
                          if ((*it)["rule"]["id"] == id) {
                              m_monitors.erase(it);
                              note(Json{{"drop", "monitors"}, {"key", id}});
                              forget(QString::fromStdString(id));
                              return StubReply::text(204);
                          }
                      }
                      return notFound();
                  }));
    server->route("PATCH", QStringLiteral("/v1/rules/*"), signedIn([this](const StubRequest &request) {
                      Json *rule = ruleOf(segmentAt(request, 3));
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      if (!rule)
                          return notFound();
                      if (body->contains("active") && (*body)["active"].is_boolean())
                          (*rule)["active"] = (*body)["active"];
                      if (body->contains("delivery") && (*body)["delivery"].is_object()) {
                          for (const auto &[key, value] : (*body)["delivery"].items())
                              (*rule)["delivery"][key] = value;
                      }
                      (*rule)["updatedAt"] = nowText().toStdString();
                      noteRule(segmentAt(request, 3));
                      return StubReply::json(*rule);
                  }));
    server->route("PUT", QStringLiteral("/v1/rules/*/sound"), signedIn([this](const StubRequest &request) {
                      Json *rule = ruleOf(segmentAt(request, 3));
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      if (!rule)
                          return notFound();
                      (*rule)["delivery"]["soundKey"] = body->value("soundKey", Json("soft_chime"));
                      (*rule)["delivery"]["audioAssetIds"] = body->value("audioAssetIds", Json::array());
                      noteRule(segmentAt(request, 3));
                      return StubReply::text(204);
                  }));

    // ---- this computer's preferences, reports ----
    server->route("GET", QStringLiteral("/v1/surfaces/*/preferences"), signedIn([this](const StubRequest &request) {
                      Json list = Json::array();
                      for (const Json &preference : m_surfacePreferences.value(segmentAt(request, 3)))
                          list.push_back(preference);
                      return StubReply::json(list);
                  }));
    server->route("PUT", QStringLiteral("/v1/surfaces/*/preferences/*"), signedIn([this](const StubRequest &request) {
                      auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      const QString ruleId = segmentAt(request, 5);
                      (*body)["ruleId"] = ruleId.toStdString();
                      m_surfacePreferences[segmentAt(request, 3)][ruleId] = *body;
                      note(Json{{"put", "surfacePreferences"},
                                {"key", Json::array({segmentAt(request, 3).toStdString(), ruleId.toStdString()})},
                                {"value", *body}});
                      return StubReply::text(204);
                  }));
    server->route("POST", QStringLiteral("/v1/rules/*/device-events"), signedIn([this](const StubRequest &request) {
                      if (!bodyObject(request))
                          return invalid();
                      return ruleOf(segmentAt(request, 3)) ? StubReply::text(204) : notFound();
                  }));
    server->route("POST", QStringLiteral("/v1/rules/*/observer-report"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      const Json *rule = ruleOf(segmentAt(request, 3));
                      if (!rule)
                          return notFound();
                      if (body->value("revision", Json()) != (*rule)["updatedAt"])
                          return StubReply::json(Json{{"message", "The rule changed."}}, 409);
                      return StubReply::text(204);
                  }));

    // ---- device watchers ----
    server->route("POST", QStringLiteral("/v1/device-watchers"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body || !body->contains("device"))
                          return invalid();
                      Json delivery = body->value("delivery", Json::object());
                      if (!delivery.is_object())
                          return invalid();
                      if (!delivery.contains("soundKey"))
                          delivery["soundKey"] = "soft_chime";
                      delivery["urgency"] = "normal";
                      Json rule{{"name", body->value("name", Json("Monitor"))},
                                {"source", {{"provider", "device"}, {"device", (*body)["device"]}}},
                                {"trigger", {{"mode", "every_event"}}},
                                {"delivery", delivery},
                                {"active", body->value("active", Json(true))}};
                      const Json created = addMonitor(std::move(rule));
                      return StubReply::json(Json{{"id", created["id"]}, {"updatedAt", created["updatedAt"]}}, 201);
                  }));
    server->route("PUT", QStringLiteral("/v1/device-watchers/*"), signedIn([this](const StubRequest &request) {
                      Json *rule = ruleOf(segmentAt(request, 3));
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      if (!rule || !(*rule)["source"].contains("device"))
                          return notFound();
                      (*rule)["name"] = body->value("name", (*rule)["name"]);
                      (*rule)["source"]["device"]["definition"] = body->value("definition", Json::object());
                      (*rule)["active"] = body->value("active", Json(true));
                      (*rule)["updatedAt"] = nowText().toStdString();
                      noteRule(segmentAt(request, 3));
                      return StubReply::json(Json{{"id", (*rule)["id"]}, {"updatedAt", (*rule)["updatedAt"]}});
                  }));

    // ---- kept pages ----
    server->route("POST", QStringLiteral("/v1/rules"), signedIn([this](const StubRequest &request) {
                      auto body = bodyObject(request);
                      if (!body || !body->contains("source"))
                          return invalid();
                      body->erase("conversation");
                      // Like the account server, it gives a page watcher its reading interval.
                      Json &source = (*body)["source"];
                      if (source.is_object() && source.contains("http") && source["http"].is_object()
                          && !source["http"].contains("intervalSeconds"))
                          source["http"]["intervalSeconds"] = 300;
                      const Json created = addMonitor(std::move(*body));
                      return StubReply::json(Json{{"id", created["id"]}}, 201);
                  }));
    server->route("POST", QStringLiteral("/v1/pages/ground"), signedIn([](const StubRequest &request) {
                      return bodyObject(request) ? StubReply::json(Json::object()) : invalid();
                  }));
    server->route("PUT", QStringLiteral("/v1/rules/*/page-session"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body)
                          return invalid();
                      const QString id = segmentAt(request, 3);
                      if (!ruleOf(id))
                          return notFound();
                      // Only that a session came, and its size: its cookies and storage are the user's
                      // signed-in session and nothing here reads them.
                      const auto count = [&body](const char *key) {
                          const auto it = body->find(key);
                          return it != body->end() && it->is_array() ? int(it->size()) : 0;
                      };
                      m_pageSessions[id.toStdString()] = Json{{"receivedAt", nowText().toStdString()},
                                                              {"cookies", count("cookies")},
                                                              {"origins", count("storage")},
                                                              {"steps", count("steps")}};
                      note(Json{{"put", "pageSessions"}, {"key", id.toStdString()}, {"value", m_pageSessions[id.toStdString()]}});
                      return StubReply::text(204);
                  }));

    // ---- saved keys: the value is never kept nor sent back ----
    server->route("GET", QStringLiteral("/v1/secrets"), signedIn([this](const StubRequest &) { return StubReply::json(m_secrets); }));
    server->route("PUT", QStringLiteral("/v1/secrets"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body || text(*body, "name").isEmpty())
                          return invalid();
                      const QString value = text(*body, "value");
                      Json secret{{"id", newId().toStdString()},
                                  {"name", (*body)["name"]},
                                  {"hint", (QStringLiteral("…") + value.right(qMin(4, int(value.size() / 4)))).toStdString()},
                                  {"allowedOrigin", body->value("allowedOrigin", Json(""))},
                                  {"createdAt", nowText().toStdString()}};
                      for (auto it = m_secrets.begin(); it != m_secrets.end(); ++it) {
                          if ((*it)["name"] == secret["name"]) {
                              note(Json{{"drop", "secrets"}, {"key", (*it)["id"]}});
                              m_secrets.erase(it);
                              break;
                          }
                      }
                      m_secrets.push_back(secret);
                      note(Json{{"put", "secrets"}, {"value", secret}});
                      return StubReply::json(secret);
                  }));
    server->route("DELETE", QStringLiteral("/v1/secrets/*"), signedIn([this](const StubRequest &request) {
                      const std::string id = segmentAt(request, 3).toStdString();
                      for (auto it = m_secrets.begin(); it != m_secrets.end(); ++it) {
                          if ((*it)["id"] == id) {
                              m_secrets.erase(it);
                              note(Json{{"drop", "secrets"}, {"key", id}});
                              return StubReply::text(204);
                          }
                      }
                      return notFound();
                  }));

    // ---- tool servers: the token is accepted and dropped ----
    server->route("GET", QStringLiteral("/v1/connections"), signedIn([this](const StubRequest &) { return StubReply::json(m_connections); }));
    server->route("POST", QStringLiteral("/v1/connections/mcp"), signedIn([this](const StubRequest &request) {
                      const auto body = bodyObject(request);
                      if (!body || text(*body, "name").isEmpty() || text(*body, "url").isEmpty())
                          return invalid();
                      m_connections.push_back(Json{{"id", newId().toStdString()},
                                                   {"provider", "mcp"},
                                                   {"externalId", (*body)["name"]},
                                                   {"scopes", Json::array()},
                                                   {"status", "active"}});
                      note(Json{{"put", "connections"}, {"value", m_connections.back()}});
                      return StubReply::json(Json{{"name", (*body)["name"]}, {"tools", Json::array()}}, 201);
                  }));
    server->route("DELETE", QStringLiteral("/v1/connections/mcp/*"), signedIn([this](const StubRequest &request) {
                      const std::string name = segmentAt(request, 4).toStdString();
                      for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
                          if ((*it)["provider"] == "mcp" && (*it)["externalId"] == name) {
                              note(Json{{"drop", "connections"}, {"key", (*it)["id"]}});
                              m_connections.erase(it);
                              return StubReply::text(204);
                          }
                      }
                      return notFound();
                  }));

    // ---- outside accounts: no provider is really reachable from here ----
    server->route("GET", QStringLiteral("/v1/integrations/youtube"),
                  signedIn([](const StubRequest &) { return StubReply::json(Json{{"available", false}, {"accounts", Json::array()}}); }));
    server->route("DELETE", QStringLiteral("/v1/integrations/youtube/connections/*"),
                  signedIn([](const StubRequest &) { return notFound(); }));
    server->route("POST", QStringLiteral("/v1/integrations/*/connect"), signedIn([](const StubRequest &request) {
                      const char *page = authorizationPage(segmentAt(request, 3));
                      if (!page)
                          return notFound();
                      return StubReply::json(Json{{"id", newId().toStdString()}, {"authorizationUrl", page}});
                  }));
    server->route("GET", QStringLiteral("/v1/integrations/*/attempts/*"), signedIn([](const StubRequest &request) {
                      return authorizationPage(segmentAt(request, 3)) ? StubReply::json(Json{{"status", "pending"}}) : notFound();
                  }));
}
