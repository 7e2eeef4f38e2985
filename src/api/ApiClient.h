#pragma once

#include "alerts/AlertHistoryItem.h"
#include "api/AlertStream.h"
#include "api/ApiError.h"
#include "api/AppConfig.h"
#include "api/CurrentUser.h"
#include "api/Json.h"
#include "api/Monitor.h"
#include "api/Plans.h"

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
