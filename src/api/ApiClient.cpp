#include "api/ApiClient.h"

#include "api/ServerErrorMessage.h"
#include "api/SurfaceIdentity.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cctype>

namespace {

const QString observationPath = QStringLiteral("/v1/observations/evaluate");

struct SurfaceRegistration
{
    QString platform;
    QString installationId;
    QString appVersion;
    QString locale;
};

constexpr auto surfaceRegistrationFields = json::fields(
    json::field("platform", &SurfaceRegistration::platform),
    json::field("installationId", &SurfaceRegistration::installationId),
    json::field("appVersion", &SurfaceRegistration::appVersion),
    json::field("locale", &SurfaceRegistration::locale));

struct AlertReceipt
{
    QString installationId;
    QString stage;
    qint64 elapsedMs = 0;
};

constexpr auto alertReceiptFields = json::fields(
    json::field("installationId", &AlertReceipt::installationId),
    json::field("stage", &AlertReceipt::stage),
    json::field("elapsedMs", &AlertReceipt::elapsedMs));

struct AccountDeletion
{
    QString confirm;
};

constexpr auto accountDeletionFields = json::fields(json::field("confirm", &AccountDeletion::confirm));

QString unreachableText()
{
    return QCoreApplication::translate("ApiClient", "Could not reach the server. Check your connection and try again.");
}

// The headers every request to the server carries. The token and the development user come from
// outside the program, so each is set only when it is printable text: a line break in it would end
// the header and start another. A token that is not is no token at all.
void setIdentityHeaders(QNetworkRequest &request, const QString &bearer, const std::optional<QString> &devUser)
{
    if (!Text::isPrintable(bearer))
        throw ApiError::notSignedIn();
    request.setRawHeader("authorization", "Bearer " + bearer.toUtf8());
    if (devUser) {
        if (Text::isPrintable(*devUser))
            request.setRawHeader("x-hkw-dev-user", devUser->toUtf8());
        else
            HKW_WARN("api") << "development user with control characters left out of the request";
    }
}

// Failures of the connection itself, as opposed to an HTTP status the server sent.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code >= 1 && code <= 199;
}

bool isProtocolFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

// Deletes a reply (if it still exists) when the request's coroutine leaves.
struct ReplyGuard
{
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (reply) {
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    }
};

QNetworkAccessManager *makeSession(QObject *parent)
{
    auto *session = new QNetworkAccessManager(parent);
    // Redirects within the same scheme, host and port only: the bearer token never goes elsewhere.
    session->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    session->setAutoDeleteReplies(false);
    return session;
}

} // namespace

ApiClient::ApiClient(AppConfig config, TokenProvider tokenProvider, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_tokenProvider(std::move(tokenProvider))
    , m_session(makeSession(this))
    , m_streamSession(makeSession(this))
{
}

ApiClient::~ApiClient() = default;

QString ApiClient::segment(const QString &identifier)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

QUrl ApiClient::address(const QString &path) const
{
    QByteArray base = m_config.apiBaseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith('/'))
        base.chop(1);
    // The path's first character is the "/" that joins it to the base address. Segments arrive
    // encoded; anything else that is not a path character (a "?" or "#" included) is encoded here.
    const QByteArray utf8 = path.mid(1).toUtf8();
    QByteArray rest;
    rest.reserve(utf8.size());
    static const QByteArray allowed("/!$&'()*+,;=:@-._~");
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool escape = c == '%' && i + 2 < utf8.size() && isxdigit(uchar(utf8[i + 1])) && isxdigit(uchar(utf8[i + 2]));
        if (isalnum(uchar(c)) || allowed.contains(c) || escape)
            rest += c;
        else
            rest += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    return QUrl::fromEncoded(base + '/' + rest, QUrl::StrictMode);
}

QCoro::Task<QString> ApiClient::bearerToken()
{
    if (m_tokenProvider) {
        const TokenProvider provider = m_tokenProvider;
        co_return co_await provider();
    }
    if (m_accessToken)
        co_return *m_accessToken;
    throw ApiError::notSignedIn();
}

QCoro::Task<QByteArray> ApiClient::send(QString path, QByteArray method, std::optional<Json> body,
                                        std::optional<double> timeout, std::stop_token token)
{
    QPointer<ApiClient> self(this);
    if (auto problem = m_config.baseURLProblem())
        throw ApiError::transport(*problem);
    const QString bearer = co_await bearerToken();
    if (!self || token.stop_requested())
        throw CancelledError();

    // "." and ".." would be read as steps up the path (addresses decode "%2E"), not as identifiers.
    for (const QStringView piece : QStringView(path).split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            throw ApiError::transport(tr("Invalid identifier in the request address."));
    }
    QNetworkRequest request(address(path));
    request.setTransferTimeout(int(timeout.value_or(m_timeouts.request) * 1000));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    setIdentityHeaders(request, bearer, m_config.devUserSub);
    QByteArray encoded;
    if (body) {
        encoded = json::dump(*body);
        request.setRawHeader("content-type", "application/json");
    }

    const double start = Clock::system().uptime();
    ReplyGuard guard{body ? m_session->sendCustomRequest(request, method, encoded)
                          : m_session->sendCustomRequest(request, method)};
    const bool finished = co_await awaitReply(guard.reply.data(), token);
    if (!finished || token.stop_requested() || !self || !guard.reply)
        throw CancelledError();

    QNetworkReply *reply = guard.reply.data();
    const double elapsedMs = (Clock::system().uptime() - start) * 1000.0;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const bool measured = path == observationPath;

    if (!statusAttribute.isValid() && isProtocolFailure(error))
        throw ApiError::transport(QStringLiteral("The server sent an unreadable response."));
    // A redirect refused for leaving the origin still carries its status: it is the server's answer.
    const bool refusedRedirect = error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
    if (!statusAttribute.isValid() || (isConnectionFailure(error) && !refusedRedirect)) {
        if (measured)
            HKW_LOG("observations") << QStringLiteral("Observation API failed: roundTripMs=%1 errorCode=%2").arg(elapsedMs).arg(int(error));
        HKW_WARN("api") << method << "request failed without an answer:" << int(error) << Log::priv(reply->errorString());
        throw ApiError::network(unreachableText());
    }

    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    if (measured) {
        const QByteArray trace = reply->hasRawHeader("x-hkw-observation-id") ? reply->rawHeader("x-hkw-observation-id")
                                                                             : QByteArray("unavailable");
        HKW_LOG("observations") << QStringLiteral("Observation API: trace=%1 roundTripMs=%2 requestBytes=%3 status=%4")
                                       .arg(QString::fromUtf8(trace))
                                       .arg(elapsedMs)
                                       .arg(encoded.size())
                                       .arg(status);
    }
    if (status >= 200 && status <= 299)
        co_return bytes;
    throw ApiError::http(status, ServerErrorMessage::decode(bytes, status));
}

QCoro::Task<CurrentUser> ApiClient::currentUser(std::stop_token token)
{
    return get<CurrentUser>(QStringLiteral("/v1/me"), std::move(token));
}

QCoro::Task<void> ApiClient::registerSurface(QString appVersion, std::stop_token token)
{
    const SurfaceRegistration registration{QStringLiteral("macos"), SurfaceIdentity::current(), appVersion,
                                           QLocale::system().name()};
    co_await send(QStringLiteral("/v1/devices"), "POST", json::writeFields(registration, surfaceRegistrationFields),
                  std::nullopt, std::move(token));
}

QCoro::Task<ApiClient::UsageStatus> ApiClient::usage(std::stop_token token)
{
    return get<UsageStatus>(QStringLiteral("/v1/usage"), std::move(token));
}

QCoro::Task<ApiClient::PlanCatalog> ApiClient::plans(std::stop_token token)
{
    return get<PlanCatalog>(QStringLiteral("/v1/plans"), std::move(token));
}

QCoro::Task<void> ApiClient::reportAlertReceipt(QString alertId, QString stage, qint64 elapsedMs, std::stop_token token)
{
    const AlertReceipt receipt{SurfaceIdentity::current(), stage, elapsedMs};
    const QString path = QStringLiteral("/v1/alerts/") + segment(alertId) + QStringLiteral("/receipts");
    co_await send(path, "POST", json::writeFields(receipt, alertReceiptFields), m_timeouts.receipt, std::move(token));
}

QCoro::Task<QByteArray> ApiClient::exportAccount(std::stop_token token)
{
    return send(QStringLiteral("/v1/account/export"), "GET", std::nullopt, std::nullopt, std::move(token));
}

QCoro::Task<void> ApiClient::deleteAccount(std::stop_token token)
{
    const AccountDeletion deletion{QStringLiteral("DELETE")};
    co_await send(QStringLiteral("/v1/account"), "DELETE", json::writeFields(deletion, accountDeletionFields), std::nullopt,
                  std::move(token));
}

QCoro::Task<QList<Monitor>> ApiClient::monitors(std::stop_token token)
{
    return get<QList<Monitor>>(QStringLiteral("/v1/monitors"), std::move(token));
}

QCoro::Task<QList<AlertHistoryItem>> ApiClient::alertHistory(std::stop_token token)
{
    return get<QList<AlertHistoryItem>>(QStringLiteral("/v1/alerts"), std::move(token));
}

QCoro::Task<std::unique_ptr<AlertStream>> ApiClient::alertStream(std::optional<QString> lastEventId, std::stop_token token)
{
    QPointer<ApiClient> self(this);
    if (auto problem = m_config.baseURLProblem())
        throw ApiError::transport(*problem);
    const QString bearer = co_await bearerToken();
    if (!self || token.stop_requested())
        throw CancelledError();

    QNetworkRequest request(address(QStringLiteral("/v1/stream")));
    request.setTransferTimeout(int(m_timeouts.streamIdle * 1000));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("accept", "text/event-stream");
    // The stream is read as it comes, line by line: never compressed, never redirected. A compressed
    // body that does not decompress, or a redirect refused for leaving the origin, is failed by the
    // network layer while its connection goes on, and failed again when that ends; a body taken as it
    // is, or a redirect taken as the answer it is, is refused here once.
    request.setRawHeader("accept-encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    setIdentityHeaders(request, bearer, m_config.devUserSub);
    if (lastEventId && !Alert::isAcceptableId(*lastEventId)) {
        // Kept from an earlier run or an older version: asking for everything is safe, the seen
        // alerts are dropped as duplicates.
        HKW_WARN("api") << "alert stream: last event identifier unusable, opened without it";
        lastEventId.reset();
    }
    if (lastEventId) {
        // Never a null array: an empty identifier is still sent, as an empty header.
        QByteArray value = lastEventId->toUtf8();
        if (value.isNull())
            value = QByteArray("");
        request.setRawHeader("last-event-id", value);
    }

    std::unique_ptr<AlertStream> stream(new AlertStream(m_streamSession->get(request), m_timeouts.streamHead, token));
    co_await stream->open();
    co_return stream;
}
