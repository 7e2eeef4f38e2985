// The interpreter and a watcher's own conversation.
#include "api/ApiClient.h"

#include "api/ConnectionOffer.h"
#include "platform/JsonFields.h"
#include "platform/Lang.h"

namespace {

// Both texts are the same in either interface language.
const char *const unpreparedText =
    "Não consegui preparar a configuração recebida. Nenhum monitor foi criado; tente novamente.";
const char *const unsupportedText = "A configuração recebida não pode ser executada nesta versão. Nenhum monitor "
                                    "foi criado; tente novamente ou atualize o app.";

struct InterpretRequest
{
    QString message;
    QString locale;
    ModelTier modelTier{};
    QStringList context;
    QList<ChatLine> chat;
};

constexpr auto interpretRequestFields = json::fields(
    json::field("message", &InterpretRequest::message),
    json::field("locale", &InterpretRequest::locale),
    json::field("modelTier", &InterpretRequest::modelTier),
    json::field("context", &InterpretRequest::context),
    json::field("chat", &InterpretRequest::chat));

struct ListenerCreation
{
    ParsedIntent intent;
    std::optional<QString> name;
    QList<ConversationTurn> conversation;
};

constexpr auto listenerCreationFields = json::fields(
    json::field("intent", &ListenerCreation::intent),
    json::field("name", &ListenerCreation::name),
    json::field("conversation", &ListenerCreation::conversation));

struct RefineRequest
{
    QString message;
    QString exchangeId;
    QString locale;
    ModelTier modelTier{};
    QStringList context;
};

constexpr auto refineRequestFields = json::fields(
    json::field("message", &RefineRequest::message),
    json::field("exchangeId", &RefineRequest::exchangeId),
    json::field("locale", &RefineRequest::locale),
    json::field("modelTier", &RefineRequest::modelTier),
    json::field("context", &RefineRequest::context));

struct RefineReply
{
    QString conversationReply;
};

constexpr auto refineReplyFields = json::fields(json::field("conversationReply", &RefineReply::conversationReply));

// An offer member that is missing, null or not of its type counts as absent.
template<typename T>
std::optional<T> lenientMember(const Json &reply, const char *key)
{
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    try {
        return json::decode<T>(*it);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

IntentReply readIntentReply(const QByteArray &bytes)
{
    Json reply;
    try {
        reply = json::parse(bytes);
    } catch (const DecodeError &) {
        throw ApiError::transport(QString::fromUtf8(unpreparedText));
    }
    const auto kindIt = reply.is_object() ? reply.find("kind") : reply.end();
    const auto messageIt = reply.is_object() ? reply.find("message") : reply.end();
    if (!reply.is_object() || kindIt == reply.end() || !kindIt->is_string() || messageIt == reply.end()
        || !messageIt->is_string())
        throw ApiError::transport(QString::fromUtf8(unpreparedText));

    const QString kind = json::decode<QString>(*kindIt);
    const QString message = json::decode<QString>(*messageIt);
    const std::optional<ParsedIntent> intent = lenientMember<ParsedIntent>(reply, "intent");
    const auto connection = lenientMember<ConnectionOffer>(reply, "connection");
    const auto phone = lenientMember<PhoneWatchOffer>(reply, "phoneConnection");
    const auto credential = lenientMember<CredentialRequest>(reply, "credential");
    const auto authorization = lenientMember<AccountAuthorizationOffer>(reply, "authorization");

    const auto *siteVisit = connection ? std::get_if<ConnectionOffer::SiteVisit>(&connection->value) : nullptr;
    const auto *chatWord = connection ? std::get_if<ConnectionOffer::ChatWord>(&connection->value) : nullptr;

    if (kind == QLatin1String("confirmation") && intent)
        return {IntentReply::Listener{*intent, message}};
    if (authorization && fromRaw<AccountAuthorizationProvider>(authorization->provider))
        return {IntentReply::Authorization{*authorization, message}};
    if (kind == QLatin1String("clarification") && credential && credential->isSupported()) {
        std::optional<SiteVisitRequest> alternative;
        if (siteVisit && siteVisit->request.isSupported() && siteVisit->request.localMatch)
            alternative = siteVisit->request;
        return {IntentReply::Credential{*credential, alternative, message}};
    }
    if (!connection && phone)
        return {IntentReply::PhoneWatch{*phone, message}};
    if (siteVisit && siteVisit->request.isSupported())
        return {IntentReply::SiteVisit{siteVisit->request, message, phone, siteVisit->choosesPage}};
    if (chatWord && chatWord->request.isSupported())
        return {IntentReply::Connection{chatWord->request, message}};
    if (kind == QLatin1String("confirmation") || kind == QLatin1String("connection_offer"))
        throw ApiError::transport(QString::fromUtf8(unsupportedText));
    return {IntentReply::Clarification{message}};
}

} // namespace

QCoro::Task<IntentReply> ApiClient::interpret(QString message, ModelTier tier, QStringList context,
                                              QList<ChatLine> chat, std::stop_token token)
{
    const InterpretRequest request{message, L::serverLocale(), tier, context, chat};
    const QByteArray reply = co_await send(QStringLiteral("/v1/chat/intent"), "POST",
                                           json::writeFields(request, interpretRequestFields), m_timeouts.interpret,
                                           std::move(token));
    co_return readIntentReply(reply);
}

QCoro::Task<CreatedListener> ApiClient::createListener(ParsedIntent intent, std::optional<QString> name,
                                                       QList<ConversationTurn> conversation, std::stop_token token)
{
    const ListenerCreation creation{intent, name, conversation};
    const QByteArray reply = co_await send(QStringLiteral("/v1/rules/from-intent"), "POST",
                                           json::writeFields(creation, listenerCreationFields), std::nullopt,
                                           std::move(token));
    co_return json::decode<CreatedListener>(json::parse(reply));
}

QCoro::Task<QList<ConversationTurn>> ApiClient::conversation(QString ruleId, std::stop_token token)
{
    return get<QList<ConversationTurn>>(QStringLiteral("/v1/rules/") + segment(ruleId) + QStringLiteral("/conversation"),
                                        std::move(token));
}

QCoro::Task<QString> ApiClient::refineListener(QString ruleId, QString message, QString exchangeId, ModelTier tier,
                                               QStringList context, std::stop_token token)
{
    const RefineRequest request{message, exchangeId, L::serverLocale(), tier, context};
    const QByteArray reply = co_await send(QStringLiteral("/v1/rules/") + segment(ruleId) + QStringLiteral("/refine"),
                                           "PATCH", json::writeFields(request, refineRequestFields), m_timeouts.refine,
                                           std::move(token));
    RefineReply decoded;
    json::readFields(json::parse(reply), decoded, refineReplyFields);
    co_return decoded.conversationReply;
}
