// Kept pages carried to the server: grounding a request on a page, the page's watcher and its session.
#include "api/ApiClient.h"

#include "api/UrlText.h"
#include "platform/Text.h"

namespace {

QString quoted(const QString &word)
{
    return QStringLiteral("\u201C") + word + QStringLiteral("\u201D");
}

Json lineRule(const std::optional<LocalMatch> &match, const QString &word)
{
    LocalMatch rule;
    if (match) {
        rule.anyOf = match->anyOf;
    } else {
        LocalMatch::Clause clause{QStringLiteral("text"), QStringLiteral("contains"), LocalMatch::Value::makeText(word), {}};
        rule.anyOf = {LocalMatch::Group{{clause}}};
    }
    rule.unit = QStringLiteral("line");
    return toJson(rule);
}

} // namespace

QCoro::Task<QString> ApiClient::createKeptPageWatcher(QString url, QString word, std::optional<LocalMatch> match, bool changes,
                                                      std::optional<QString> color, std::optional<QString> soundKey,
                                                      std::optional<qint64> durationMs, std::optional<QString> title,
                                                      QList<ConversationTurn> conversation, std::stop_token token)
{
    // The host as written: QUrl would lower-case it.
    const std::optional<UrlText> parts = UrlText::parse(url);
    const QString host = parts ? parts->host.value_or(QString()) : QString();
    const QString defaultTitle = changes ? tr("%1 changed on %2").arg(quoted(word), host)
                                         : tr("%1 on %2").arg(quoted(word), host);
    const QString request = changes ? tr("Every change of %1 on %2").arg(quoted(word), host)
                                    : tr("Every new %1 on %2").arg(quoted(word), host);
    const QString condition = changes ? tr("The line with %1 changed").arg(quoted(word))
                                      : tr("A new line with %1").arg(quoted(word));

    Json http = Json::object();
    json::put(http, "url", url);
    json::put(http, "method", QStringLiteral("GET"));
    http["headers"] = Json::object();
    json::put(http, "reader", QStringLiteral("kept_page"));

    Json semantic = Json::object();
    semantic["version"] = 1;
    json::put(semantic, "request", request);
    json::put(semantic, "condition", condition);
    json::put(semantic, "operation", changes ? QStringLiteral("value_change") : QStringLiteral("new_item"));
    json::put(semantic, "locale", QStringLiteral("pt-BR"));
    semantic["localMatch"] = lineRule(match, word);

    Json source = Json::object();
    json::put(source, "provider", QStringLiteral("http"));
    source["eventTypes"] = Json::array();
    source["http"] = std::move(http);
    source["semantic"] = std::move(semantic);

    Json trigger = Json::object();
    json::put(trigger, "mode", QStringLiteral("every_event"));
    trigger["cooldownSeconds"] = 0;
    trigger["monthlyCap"] = 1000;

    Json delivery = Json::object();
    json::put(delivery, "soundKey", soundKey.value_or(QStringLiteral("cash")));
    json::put(delivery, "urgency", QStringLiteral("normal"));
    json::put(delivery, "showAmount", false);
    json::put(delivery, "colors", QStringList{color.value_or(QStringLiteral("#16A34A"))});
    json::put(delivery, "durationMs", durationMs);

    Json body = Json::object();
    json::put(body, "name", Text::prefix(title.value_or(defaultTitle), 80));
    body["source"] = std::move(source);
    body["trigger"] = std::move(trigger);
    body["delivery"] = std::move(delivery);
    json::put(body, "active", true);
    json::put(body, "conversation", ConversationTurn::saved(conversation));

    const QByteArray reply = co_await send(QStringLiteral("/v1/rules"), "POST", std::move(body), std::nullopt, std::move(token));
    co_return json::required<QString>(json::parse(reply), "id");
}

QCoro::Task<PageGroundingOutcome> ApiClient::groundPage(QString request, QString host, QStringList lines,
                                                        QStringList controls, std::stop_token token)
{
    Json body = Json::object();
    json::put(body, "request", request);
    json::put(body, "host", host);
    json::put(body, "lines", lines);
    json::put(body, "controls", controls.mid(0, 150));
    const QByteArray reply = co_await send(QStringLiteral("/v1/pages/ground"), "POST", std::move(body), std::nullopt,
                                           std::move(token));
    co_return json::decode<PageGroundingOutcome>(json::parse(reply));
}

QCoro::Task<void> ApiClient::savePageSession(QString ruleId, QList<PageSessionCookie> cookies,
                                             std::optional<QString> userAgent, QList<PageSessionStorage> storage,
                                             QList<PageSessionStep> steps, std::stop_token token)
{
    // Cookies and storage are the page's signed-in session: they go to the server and nowhere else, never
    // into the log.
    Json cookieList = Json::array();
    for (const PageSessionCookie &cookie : cookies.mid(0, 300))
        cookieList.push_back(toJson(cookie));
    Json body = Json::object();
    body["cookies"] = std::move(cookieList);
    json::put(body, "userAgent", userAgent);
    json::put(body, "storage", storage);
    json::put(body, "steps", steps);
    co_await send(QStringLiteral("/v1/rules/") + segment(ruleId) + QStringLiteral("/page-session"), "PUT", std::move(body),
                  std::nullopt, std::move(token));
}
