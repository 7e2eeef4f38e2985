#pragma once

#include "api/AccountAuthorizationProvider.h"
#include "api/AlertHistoryItem.h"
#include "api/AlertStream.h"
#include "api/ApiError.h"
#include "api/AppConfig.h"
#include "api/ChatLine.h"
#include "api/ConversationTurn.h"
#include "api/CreatedListener.h"
#include "api/CurrentUser.h"
#include "api/DeviceWatcherRecords.h"
#include "api/IntegrationRecords.h"
#include "api/IntentReply.h"
#include "api/KeptPageRecords.h"
#include "api/LocalMatch.h"
#include "api/ModelTier.h"
#include "api/Monitor.h"
#include "api/ParsedIntent.h"
#include "api/Plans.h"
#include "api/SurfacePreference.h"
#include "api/XObserverFailure.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

// The one client of the account server: JSON requests with a bearer token, and the alert event stream.
// A main-thread object whose operations are coroutines; several may be in flight at once. It never
// retries and keeps no state between requests.
//
// Every operation:
//  - takes its bearer token from the token provider (whatever the provider throws reaches the caller
//    unchanged), else from the stored token, else throws ApiError::notSignedIn and sends nothing;
//  - refuses a base address that is neither https nor http on a loopback host with
//    ApiError::transport (a configuration error; nothing is sent);
//  - throws CancelledError when its stop token is stopped before or while it runs, aborting the reply;
//  - throws ApiError::network when no answer came (no connection, time-out), ApiError::transport when
//    the answer was not HTTP, ApiError::http(status, server message) for a status outside 200..299;
//  - throws DecodeError when a reply does not have the shape of its record.
// Redirects are followed only within the same origin, so the token never reaches another server.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    // Returns the token for the next request; awaited before every request.
    using TokenProvider = std::function<QCoro::Task<QString>()>;

    using PlanLimits = ::PlanLimits;
    using UsageStatus = ::UsageStatus;
    using PlanCatalog = ::PlanCatalog;

    // Seconds; tests shorten them. Each applies as the longest silence on the connection (no byte sent
    // or received), except streamHead. Every request carries one of these, so a session-wide default
    // (20 s on the ordinary connection) never comes into play.
    struct Timeouts
    {
        double request = 60;        // every request that names no time-out of its own (idle time)
        double interpret = 120;     // the interpreter request
        double refine = 90;         // a watcher's refinement
        double receipt = 5;         // an alert receipt
        double streamHead = 60;     // the alert stream, until its response head
        double streamIdle = 90;     // the alert stream, longest silence once open
    };

    explicit ApiClient(AppConfig config, TokenProvider tokenProvider = {}, QObject *parent = nullptr);
    ~ApiClient() override;

    const AppConfig &config() const { return m_config; }
    const Timeouts &timeouts() const { return m_timeouts; }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

    // The fallback token, used only when there is no token provider; nullopt clears it.
    std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }

    // One identifier as a single path segment: percent-encoded, "/" included. An identifier that is
    // "." or ".." cannot be one; a request with it fails with ApiError::transport, unsent.
    static QString segment(const QString &identifier);

    // ---- account, plans and usage ----
    // GET /v1/me
    QCoro::Task<CurrentUser> currentUser(std::stop_token token = {});
    // POST /v1/devices {"platform":"macos","installationId","appVersion","locale"}
    QCoro::Task<void> registerSurface(QString appVersion, std::stop_token token = {});
    // GET /v1/usage
    QCoro::Task<UsageStatus> usage(std::stop_token token = {});
    // GET /v1/plans
    QCoro::Task<PlanCatalog> plans(std::stop_token token = {});
    // POST /v1/alerts/<id>/receipts {"installationId","stage","elapsedMs"}, with the receipt time-out.
    QCoro::Task<void> reportAlertReceipt(QString alertId, QString stage, qint64 elapsedMs, std::stop_token token = {});
    // GET /v1/account/export: the document byte for byte.
    QCoro::Task<QByteArray> exportAccount(std::stop_token token = {});
    // DELETE /v1/account {"confirm":"DELETE"}
    QCoro::Task<void> deleteAccount(std::stop_token token = {});

    // ---- watchers ----
    // GET /v1/monitors, decoded strictly as a whole.
    QCoro::Task<QList<Monitor>> monitors(std::stop_token token = {});

    // ---- alerts ----
    // GET /v1/alerts
    QCoro::Task<QList<AlertHistoryItem>> alertHistory(std::stop_token token = {});
    // Opens GET /v1/stream ("last-event-id" only when given; an empty one is sent empty) and returns
    // once the server accepted it. A refusal throws ApiError::http(status, "The alert stream refused
    // the connection.") without reading the body; no connection or no head in time throws
    // ApiError::network. Stopping the token later ends the returned stream too.
    QCoro::Task<std::unique_ptr<AlertStream>> alertStream(std::optional<QString> lastEventId, std::stop_token token = {});

    // ==== interpreter, conversations, watcher changes, surface, device watchers, kept pages, keys and
    // integrations (ApiClientConversation.cpp, ApiClientWatchers.cpp, ApiClientSurface.cpp,
    // ApiClientDevice.cpp, ApiClientKeptPages.cpp, ApiClientIntegrations.cpp). Every identifier goes into
    // its path as one percent-encoded segment. ====
    using CreatedListener = ::CreatedListener;
    using DeviceWatcherDelivery = ::DeviceWatcherDelivery;
    using SavedDeviceWatcher = ::SavedDeviceWatcher;
    using PageGrounding = ::PageGrounding;
    using PageGroundingOutcome = ::PageGroundingOutcome;
    using PageSessionCookie = ::PageSessionCookie;
    using PageSessionStorage = ::PageSessionStorage;
    using PageSessionStep = ::PageSessionStep;
    using YouTubeAccess = ::YouTubeAccess;
    using AuthorizationStart = ::AuthorizationStart;
    using AuthorizationStatus = ::AuthorizationStatus;

    // ---- the interpreter and a watcher's conversation ----
    // POST /v1/chat/intent {"message","locale","modelTier","context","chat"}, with the interpreter
    // time-out. A reply that is not an object with "kind" and "message" texts, or a confirmation with
    // nothing this version can run, throws ApiError::transport.
    QCoro::Task<IntentReply> interpret(QString message, ModelTier tier, QStringList context, QList<ChatLine> chat,
                                       std::stop_token token = {});
    // POST /v1/rules/from-intent {"intent","name"?,"conversation"}; the intent goes back unchanged.
    QCoro::Task<CreatedListener> createListener(ParsedIntent intent, std::optional<QString> name,
                                                QList<ConversationTurn> conversation, std::stop_token token = {});
    // GET /v1/rules/<id>/conversation
    QCoro::Task<QList<ConversationTurn>> conversation(QString ruleId, std::stop_token token = {});
    // PATCH /v1/rules/<id>/refine {"message","exchangeId","locale","modelTier","context"}, with the
    // refinement time-out; returns the server's "conversationReply".
    QCoro::Task<QString> refineListener(QString ruleId, QString message, QString exchangeId, ModelTier tier,
                                        QStringList context, std::stop_token token = {});

    // ---- changes of a server watcher (the reply body is never read) ----
    // DELETE /v1/rules/<id>, no body
    QCoro::Task<void> deleteListener(QString id, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"active"}
    QCoro::Task<void> setListenerActive(QString id, bool active, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"delivery": the whole delivery}
    QCoro::Task<void> updateDelivery(QString id, Monitor::Rule::Delivery delivery, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"delivery":{"durationMs"}}
    QCoro::Task<void> updateAlertDuration(QString id, qint64 milliseconds, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"delivery":{"volume"}}
    QCoro::Task<void> updateAlertVolume(QString id, double volume, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"delivery":{<field>: text}}
    QCoro::Task<void> updateDeliveryChoice(QString id, QString field, QString value, std::stop_token token = {});
    // PATCH /v1/rules/<id> {"delivery":{<field>: boolean}}
    QCoro::Task<void> updateDeliveryFlag(QString id, QString field, bool value, std::stop_token token = {});
    // PUT /v1/rules/<id>/sound {"soundKey","audioAssetIds"}
    QCoro::Task<void> setMonitorSound(QString id, SoundKey soundKey, QStringList assetIds, std::stop_token token = {});

    // ---- this computer's preferences, test events and reports ----
    // GET /v1/surfaces/<surface id>/preferences
    QCoro::Task<QList<SurfacePreference>> surfacePreferences(std::stop_token token = {});
    // PUT /v1/surfaces/<surface id>/preferences/<rule id> {"soundKey"?,"muted","audioAssetIds"}
    QCoro::Task<void> setSurfacePreference(SurfacePreference preference, std::stop_token token = {});
    // POST /v1/events/test {"message":"Desktop test"}
    QCoro::Task<void> sendTestEvent(std::stop_token token = {});
    // POST /v1/rules/<id>/device-events {"occurredAt" (UTC, whole seconds, "Z"),"title" (≤120 characters),
    // "message" (≤280),"dedupeKey" (≤200)}
    QCoro::Task<void> reportDeviceEvent(QString ruleId, QDateTime occurredAt, QString title, QString message,
                                        QString dedupeKey, std::stop_token token = {});
    // POST /v1/rules/<id>/observer-report {"status":"ok","revision","value"}
    QCoro::Task<void> submitXReplyCount(QString ruleId, QString revision, qint64 value, std::stop_token token = {});
    // POST /v1/rules/<id>/observer-report {"status":"error","revision","reason"}
    QCoro::Task<void> submitXObserverFailure(QString ruleId, QString revision, XObserverFailure reason,
                                             std::stop_token token = {});

    // ---- device watchers ----
    // POST /v1/device-watchers {"name" (≤80 characters),"device":{"runner","installationId"?,"definition"},
    // "delivery","active","conversation"? (the saved conversation)}
    QCoro::Task<SavedDeviceWatcher> createDeviceWatcher(QString name, QString runner, std::optional<QString> installationId,
                                                        Json definition, DeviceWatcherDelivery delivery, bool active,
                                                        QList<ConversationTurn> conversation, std::stop_token token = {});
    // The same for a watcher of this computer: runner "mac", this computer's surface identifier.
    QCoro::Task<SavedDeviceWatcher> createDeviceWatcher(QString name, Json definition, DeviceWatcherDelivery delivery,
                                                        bool active, QList<ConversationTurn> conversation,
                                                        std::stop_token token = {});
    // PUT /v1/device-watchers/<id> {"name" (≤80),"definition","delivery","active"}
    QCoro::Task<SavedDeviceWatcher> updateDeviceWatcher(QString id, QString name, Json definition,
                                                        DeviceWatcherDelivery delivery, bool active,
                                                        std::stop_token token = {});

    // ---- kept pages ----
    // POST /v1/rules: a watcher that reads the kept page itself (reader "kept_page", the word's local rule
    // on lines, every event); returns the new rule's identifier. `url` is the page's address as written:
    // it is sent, and its host named, letter for letter.
    QCoro::Task<QString> createKeptPageWatcher(QString url, QString word, std::optional<LocalMatch> match, bool changes,
                                               std::optional<QString> color, std::optional<QString> soundKey,
                                               std::optional<qint64> durationMs, std::optional<QString> title,
                                               QList<ConversationTurn> conversation, std::stop_token token = {});
    // POST /v1/pages/ground {"request","host","lines","controls" (the first 150)}
    QCoro::Task<PageGroundingOutcome> groundPage(QString request, QString host, QStringList lines, QStringList controls,
                                                 std::stop_token token = {});
    // PUT /v1/rules/<id>/page-session {"cookies" (the first 300),"userAgent"?,"storage","steps"}
    QCoro::Task<void> savePageSession(QString ruleId, QList<PageSessionCookie> cookies, std::optional<QString> userAgent,
                                      QList<PageSessionStorage> storage, QList<PageSessionStep> steps,
                                      std::stop_token token = {});

    // ---- saved keys, tool servers and outside accounts ----
    // GET /v1/secrets
    QCoro::Task<QList<UserSecret>> secrets(std::stop_token token = {});
    // PUT /v1/secrets {"name","value","allowedOrigin"}
    QCoro::Task<UserSecret> setSecret(QString name, QString value, QString allowedOrigin, std::stop_token token = {});
    // DELETE /v1/secrets/<id>
    QCoro::Task<void> deleteSecret(QString id, std::stop_token token = {});
    // GET /v1/connections
    QCoro::Task<QList<ConnectedService>> connections(std::stop_token token = {});
    // POST /v1/connections/mcp {"name","url","header"?,"token"?}
    QCoro::Task<ConnectedServer> connectServer(QString name, QString url, std::optional<QString> header,
                                               std::optional<QString> accessToken, std::stop_token token = {});
    // DELETE /v1/connections/mcp/<name>
    QCoro::Task<void> disconnectServer(QString name, std::stop_token token = {});
    // GET /v1/integrations/youtube
    QCoro::Task<YouTubeAccess> youtubeAccess(std::stop_token token = {});
    // DELETE /v1/integrations/youtube/connections/<id>; an identifier that is not a UUID throws
    // ApiError::transport and sends nothing.
    QCoro::Task<void> disconnectYouTube(QString id, std::stop_token token = {});
    // POST /v1/integrations/<provider>/connect {"returnTo":"app"}
    QCoro::Task<AuthorizationStart> connectAccount(AccountAuthorizationProvider provider, std::stop_token token = {});
    // GET /v1/integrations/<provider>/attempts/<id>; an identifier that is not a UUID throws
    // ApiError::transport("Autorização inválida.") and sends nothing.
    QCoro::Task<AuthorizationStatus> accountAuthorizationStatus(AccountAuthorizationProvider provider, QString id,
                                                                std::stop_token token = {});

private:
    // The bearer-token rule.
    QCoro::Task<QString> bearerToken();
    // The request core, which every JSON operation goes through. `path` begins with "/" and carries
    // identifiers through segment(); `body` is sent as compact JSON with "content-type"; `timeout`
    // absent means Timeouts::request. Returns the bytes of a 2xx reply. A new operation is a member
    // coroutine that builds its path and body, awaits send() and decodes the bytes (see get()).
    QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<Json> body,
                                 std::optional<double> timeout, std::stop_token token);
    // GET through the core, the reply decoded strictly as a T.
    template<typename T>
    QCoro::Task<T> get(QString path, std::stop_token token)
    {
        const QByteArray bytes = co_await send(std::move(path), "GET", std::nullopt, std::nullopt, std::move(token));
        co_return json::decode<T>(json::parse(bytes));
    }
    QUrl address(const QString &path) const;

    AppConfig m_config;
    TokenProvider m_tokenProvider;
    std::optional<QString> m_accessToken;
    Timeouts m_timeouts;
    QNetworkAccessManager *m_session;
    QNetworkAccessManager *m_streamSession;
};
