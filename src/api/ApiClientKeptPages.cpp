// Kept pages carried to the server: grounding a request on a page, the page's watcher and its session.
#include "api/ApiClient.h"

#include "api/UrlText.h"
#include "platform/JsonFields.h"
#include "platform/Text.h"

namespace {

QString quoted(const QString &word)
{
    return QStringLiteral("\u201C") + word + QStringLiteral("\u201D");
}

LocalMatch lineRule(const std::optional<LocalMatch> &match, const QString &word)
{
    LocalMatch rule;
    if (match) {
        rule.anyOf = match->anyOf;
    } else {
        LocalMatch::Clause clause{QStringLiteral("text"), QStringLiteral("contains"), LocalMatch::Value::makeText(word), {}};
        rule.anyOf = {LocalMatch::Group{{clause}}};
    }
    rule.unit = QStringLiteral("line");
    return rule;
}

// A kept page's watcher: the server reads the page, its interpreter judges each reading, and every event
// alerts.
struct PageReading
{
    QString url;
    QString method;
    Json headers;
    QString reader;
};

constexpr auto pageReadingFields = json::fields(
    json::field("url", &PageReading::url),
    json::field("method", &PageReading::method),
    json::field("headers", &PageReading::headers),
    json::field("reader", &PageReading::reader));

Json toJson(const PageReading &http)
{
    return json::writeFields(http, pageReadingFields);
}

struct PageJudgement
{
    int version = 0;
    QString request;
    QString condition;
    QString operation;
    QString locale;
    LocalMatch localMatch;
};

constexpr auto pageJudgementFields = json::fields(
    json::field("version", &PageJudgement::version),
    json::field("request", &PageJudgement::request),
    json::field("condition", &PageJudgement::condition),
    json::field("operation", &PageJudgement::operation),
    json::field("locale", &PageJudgement::locale),
    json::field("localMatch", &PageJudgement::localMatch));

Json toJson(const PageJudgement &semantic)
{
    return json::writeFields(semantic, pageJudgementFields);
}

struct PageSource
{
    QString provider;
    QStringList eventTypes;
    PageReading http;
    PageJudgement semantic;
};

constexpr auto pageSourceFields = json::fields(
    json::field("provider", &PageSource::provider),
    json::field("eventTypes", &PageSource::eventTypes),
    json::field("http", &PageSource::http),
    json::field("semantic", &PageSource::semantic));

Json toJson(const PageSource &source)
{
    return json::writeFields(source, pageSourceFields);
}

struct PageTrigger
{
    QString mode;
    int cooldownSeconds = 0;
    int monthlyCap = 0;
};

constexpr auto pageTriggerFields = json::fields(
    json::field("mode", &PageTrigger::mode),
    json::field("cooldownSeconds", &PageTrigger::cooldownSeconds),
    json::field("monthlyCap", &PageTrigger::monthlyCap));

Json toJson(const PageTrigger &trigger)
{
    return json::writeFields(trigger, pageTriggerFields);
}

struct PageDelivery
{
    QString soundKey;
    QString urgency;
    bool showAmount = false;
    QStringList colors;
    std::optional<qint64> durationMs;
};

constexpr auto pageDeliveryFields = json::fields(
    json::field("soundKey", &PageDelivery::soundKey),
    json::field("urgency", &PageDelivery::urgency),
    json::field("showAmount", &PageDelivery::showAmount),
    json::field("colors", &PageDelivery::colors),
    json::field("durationMs", &PageDelivery::durationMs));

Json toJson(const PageDelivery &delivery)
{
    return json::writeFields(delivery, pageDeliveryFields);
}

struct KeptPageWatcherCreation
{
    QString name;
    PageSource source;
    PageTrigger trigger;
    PageDelivery delivery;
    bool active = true;
    std::optional<QList<ConversationTurn>> conversation;
};

constexpr auto keptPageWatcherCreationFields = json::fields(
    json::field("name", &KeptPageWatcherCreation::name),
    json::field("source", &KeptPageWatcherCreation::source),
    json::field("trigger", &KeptPageWatcherCreation::trigger),
    json::field("delivery", &KeptPageWatcherCreation::delivery),
    json::field("active", &KeptPageWatcherCreation::active),
    json::field("conversation", &KeptPageWatcherCreation::conversation));

struct GroundingRequest
{
    QString request;
    QString host;
    QStringList lines;
    QStringList controls;
};

constexpr auto groundingRequestFields = json::fields(
    json::field("request", &GroundingRequest::request),
    json::field("host", &GroundingRequest::host),
    json::field("lines", &GroundingRequest::lines),
    json::field("controls", &GroundingRequest::controls));

struct PageSession
{
    QList<PageSessionCookie> cookies;
    std::optional<QString> userAgent;
    QList<PageSessionStorage> storage;
    QList<PageSessionStep> steps;
};

constexpr auto pageSessionFields = json::fields(
    json::field("cookies", &PageSession::cookies),
    json::field("userAgent", &PageSession::userAgent),
    json::field("storage", &PageSession::storage),
    json::field("steps", &PageSession::steps));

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

    const KeptPageWatcherCreation creation{
        Text::prefix(title.value_or(defaultTitle), 80),
        {QStringLiteral("http"),
         {},
         {url, QStringLiteral("GET"), Json::object(), QStringLiteral("kept_page")},
         {1, request, condition, changes ? QStringLiteral("value_change") : QStringLiteral("new_item"), QStringLiteral("pt-BR"),
          lineRule(match, word)}},
        {QStringLiteral("every_event"), 0, 1000},
        {soundKey.value_or(QStringLiteral("cash")), QStringLiteral("normal"), false,
         QStringList{color.value_or(QStringLiteral("#16A34A"))}, durationMs},
        true,
        ConversationTurn::saved(conversation)};

    const QByteArray reply = co_await send(QStringLiteral("/v1/rules"), "POST",
                                           json::writeFields(creation, keptPageWatcherCreationFields), std::nullopt,
                                           std::move(token));
    co_return json::required<QString>(json::parse(reply), "id");
}

QCoro::Task<PageGroundingOutcome> ApiClient::groundPage(QString request, QString host, QStringList lines,
                                                        QStringList controls, std::stop_token token)
{
    const GroundingRequest grounding{request, host, lines, controls.mid(0, 150)};
    const QByteArray reply = co_await send(QStringLiteral("/v1/pages/ground"), "POST",
                                           json::writeFields(grounding, groundingRequestFields), std::nullopt,
                                           std::move(token));
    co_return json::decode<PageGroundingOutcome>(json::parse(reply));
}

QCoro::Task<void> ApiClient::savePageSession(QString ruleId, QList<PageSessionCookie> cookies,
                                             std::optional<QString> userAgent, QList<PageSessionStorage> storage,
                                             QList<PageSessionStep> steps, std::stop_token token)
{
    // Cookies and storage are the page's signed-in session: they go to the server and nowhere else, never
    // into the log.
    const PageSession session{cookies.mid(0, 300), userAgent, storage, steps};
    co_await send(QStringLiteral("/v1/rules/") + segment(ruleId) + QStringLiteral("/page-session"), "PUT",
                  json::writeFields(session, pageSessionFields), std::nullopt, std::move(token));
}
