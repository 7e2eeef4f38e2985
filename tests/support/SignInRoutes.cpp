#include "SignInRoutes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// A random text of `length` characters from A-Z, a-z, 0-9, "_" and "-".
QString randomToken(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(64)]));
    return out;
}

// Upper-case letters and digits, as the user compares them.
QString randomCode(int length)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
    return out;
}

std::optional<QString> textField(const StubRequest &request, const char *key)
{
    try {
        const Json body = request.json();
        if (body.is_object() && body.contains(key) && body[key].is_string())
            return QString::fromStdString(body[key].get<std::string>());
    } catch (const DecodeError &) {
    }
    return std::nullopt;
}

StubReply badRequest(const char *message)
{
    return StubReply::json(Json{{"message", message}}, 400);
}

} // namespace

SignInRoutes::SignInRoutes(StubServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    server->route("POST", QStringLiteral("/v1/auth/desktop/start"), [this](const StubRequest &request) {
        if (!textField(request, "surfaceId"))
            return badRequest("surfaceId is required.");
        Pairing pairing;
        pairing.code = randomCode(4) + QLatin1Char('-') + randomCode(4);
        const QString deviceCode = randomToken(43);
        m_pairings.insert(deviceCode, pairing);
        m_lastDeviceCode = deviceCode;
        const QString address = m_server->url().toString() + QStringLiteral("/desktop/approve?device=") + deviceCode;
        return StubReply::json(Json{{"pairingCode", pairing.code.toStdString()},
                                    {"deviceCode", deviceCode.toStdString()},
                                    {"verificationUrl", address.toStdString()},
                                    {"intervalSeconds", intervalSeconds},
                                    {"expiresInSeconds", expiresInSeconds}});
    });
    // The approval page: approves at once and sends the browser on to the loopback listener whose port
    // the desktop program put into the address's fragment.
    server->route("GET", QStringLiteral("/desktop/approve"), [this](const StubRequest &request) {
        const QString deviceCode = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("device"));
        const QString ticket = approve(deviceCode);
        if (ticket.isEmpty())
            return StubReply::text(404, "Unknown pairing.");
        const QByteArray page =
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>Approved</title></head><body>"
            "<p>This computer is approved.</p><script>"
            "const port = new URLSearchParams(location.hash.slice(1)).get('port');"
            "if (port) location.href = 'http://127.0.0.1:' + port + '/pealmark/approved?ticket="
            + ticket.toLatin1() + "';</script></body></html>";
        return StubReply::text(200, page).withHeader("content-type", "text/html; charset=utf-8");
    });
    server->route("POST", QStringLiteral("/v1/auth/desktop/poll"), [this](const StubRequest &request) { return check(request, false); });
    server->route("POST", QStringLiteral("/v1/auth/desktop/redeem"), [this](const StubRequest &request) { return check(request, true); });
    server->route("POST", QStringLiteral("/v1/auth/desktop/refresh"), [this](const StubRequest &request) {
        const std::optional<QString> token = textField(request, "refreshToken");
        if (!token)
            return badRequest("refreshToken is required.");
        if (!m_refreshTokens.contains(digest(*token)))
            return StubReply::json(Json{{"message", "Session expired. Sign in again."}}, 401);
        const QString email = m_refreshTokens.take(digest(*token));
        return StubReply::json(approvedReply(email)).delayed(refreshAnswerDelayMs);
    });
}

QString SignInRoutes::approve(const QString &deviceCode, const QString &email)
{
    const auto it = m_pairings.find(deviceCode);
    if (it == m_pairings.end())
        return {};
    it->status = QStringLiteral("approved");
    it->email = email;
    if (it->ticket.isEmpty())
        it->ticket = randomToken(43);
    return it->ticket;
}

void SignInRoutes::deny(const QString &deviceCode)
{
    const auto it = m_pairings.find(deviceCode);
    if (it != m_pairings.end())
        it->status = QStringLiteral("denied");
}

QString SignInRoutes::issueRefreshToken(const QString &email)
{
    const QString token = QStringLiteral("rt-") + randomToken(40);
    m_refreshTokens.insert(digest(token), email);
    Q_EMIT changed();
    return token;
}

QString SignInRoutes::digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Json SignInRoutes::state() const
{
    Json tokens = Json::object();
    for (auto it = m_refreshTokens.cbegin(); it != m_refreshTokens.cend(); ++it)
        tokens[it.key().toStdString()] = it.value().toStdString();
    return Json{{"refreshTokens", std::move(tokens)}};
}

void SignInRoutes::restore(const Json &state)
{
    const auto it = state.is_object() ? state.find("refreshTokens") : state.end();
    if (it == state.end() || !it->is_object())
        throw DecodeError("refreshTokens", "not an object");
    QHash<QString, QString> tokens;
    for (const auto &[hash, email] : it->items()) {
        if (!email.is_string())
            throw DecodeError("refreshTokens", "an account without an e-mail");
        tokens.insert(QString::fromStdString(hash), QString::fromStdString(email.get<std::string>()));
    }
    m_refreshTokens = std::move(tokens);
}

Json SignInRoutes::approvedReply(const QString &email)
{
    return Json{{"status", "approved"},
                {"accessToken", (QStringLiteral("at-") + randomToken(40)).toStdString()},
                {"refreshToken", issueRefreshToken(email).toStdString()},
                {"expiresInSeconds", accessLifetime},
                {"email", email.toStdString()}};
}

StubReply SignInRoutes::check(const StubRequest &request, bool redeem)
{
    const std::optional<QString> deviceCode = textField(request, "deviceCode");
    if (!deviceCode)
        return badRequest("deviceCode is required.");
    const auto it = m_pairings.find(*deviceCode);
    if (it == m_pairings.end())
        return StubReply::json(Json{{"status", "expired"}});
    if (redeem) {
        const std::optional<QString> ticket = textField(request, "ticket");
        if (!ticket || it->ticket.isEmpty() || *ticket != it->ticket)
            return badRequest("Invalid ticket.");
        it->ticket.clear(); // taken once
    }
    if (it->status != QLatin1String("approved"))
        return StubReply::json(Json{{"status", it->status.toStdString()}});
    const QString email = it->email;
    m_pairings.erase(it); // the tokens are handed out once
    return StubReply::json(approvedReply(email));
}
