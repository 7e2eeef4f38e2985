#include "companions/BrowserBridge.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

bool isExtensionID(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('a') || c > QLatin1Char('p'))
            return false;
    }
    return true;
}

[[noreturn]] void invalid()
{
    throw BrowserBridgeRequest::ParseError();
}

// One or more ASCII digits worth at most `limit`.
std::optional<qsizetype> boundedDigits(const QString &text, qsizetype limit)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<BrowserBridgeRequest> BrowserBridgeRequest::parse(const QByteArray &bytes, int port)
{
    if (bytes.size() > maxRequestBytes)
        invalid();
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        if (bytes.size() <= maxHeaderBytes)
            return std::nullopt;
        invalid();
    }
    if (end > maxHeaderBytes)
        invalid();

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = utf8.decode(bytes.first(end));
    if (utf8.hasError())
        invalid();
    const QStringList lines = head.split(QStringLiteral("\r\n"));

    const QStringList requestLine = lines.first().split(QLatin1Char(' '));
    if (requestLine.size() != 3 || requestLine.at(2) != QLatin1String("HTTP/1.1"))
        invalid();
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("OPTIONS")};
    if (!methods.contains(requestLine.at(0)) || !requestLine.at(1).startsWith(QLatin1Char('/')))
        invalid();

    QHash<QString, QString> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            invalid();
        const QString name = line.first(colon).toLower();
        if (headers.contains(name))
            invalid();
        headers.insert(name, line.sliced(colon + 1).trimmed());
    }

    const QString portText = QString::number(port);
    const auto host = headers.constFind(QStringLiteral("host"));
    if (host == headers.cend()
        || (*host != QStringLiteral("localhost:") + portText && *host != QStringLiteral("127.0.0.1:") + portText))
        invalid();
    if (headers.contains(QStringLiteral("transfer-encoding")))
        invalid();
    qsizetype length = 0;
    if (const auto declared = headers.constFind(QStringLiteral("content-length")); declared != headers.cend()) {
        const std::optional<qsizetype> value = boundedDigits(*declared, maxBodyBytes);
        if (!value)
            invalid();
        length = *value;
    }
    if (requestLine.at(0) == QLatin1String("POST")) {
        const QStringList type = headers.value(QStringLiteral("content-type")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (type.isEmpty() || type.first() != QLatin1String("application/json"))
            invalid();
    }

    const qsizetype available = bytes.size() - end - 4;
    if (available < length)
        return std::nullopt;
    if (available > length)
        invalid();
    BrowserBridgeRequest request;
    request.method = requestLine.at(0);
    request.path = requestLine.at(1);
    if (const auto origin = headers.constFind(QStringLiteral("origin")); origin != headers.cend())
        request.origin = *origin;
    request.body = bytes.sliced(end + 4);
    return request;
}

BrowserBridgeReply BrowserBridgeReply::json(int status, const Json &object)
{
    BrowserBridgeReply reply;
    reply.status = status;
    try {
        reply.body = json::dump(object);
    } catch (const std::exception &) {
        reply.body = QByteArrayLiteral("{}");
    }
    return reply;
}

BrowserBridgeReply BrowserBridgeReply::error(int status, const QString &text)
{
    return json(status, Json{{"error", text.toStdString()}});
}

BrowserBridgeReply BrowserBridgeReply::ok()
{
    return json(200, Json{{"ok", true}});
}

std::optional<BrowserBridge::Identity> BrowserBridge::identityFrom(const QByteArray &resource)
{
    Json j;
    try {
        j = json::parse(resource);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!j.is_object())
        return std::nullopt;
    const auto id = j.find("extensionId");
    const auto port = j.find("port");
    if (id == j.end() || !id->is_string() || port == j.end() || !port->is_number())
        return std::nullopt;
    Identity identity;
    identity.extensionID = QString::fromStdString(id->get<std::string>());
    if (!isExtensionID(identity.extensionID))
        return std::nullopt;
    const double number = port->get<double>();
    if (!std::isfinite(number) || std::floor(number) != number || number <= 1023 || number >= 65536)
        return std::nullopt;
    identity.port = int(number);
    return identity;
}

std::unique_ptr<BrowserBridge> BrowserBridge::fromResources()
{
    QFile file(Bundle::resource(QStringLiteral("BrowserCompanion.json")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const std::optional<Identity> identity = identityFrom(file.readAll());
    if (!identity)
        return nullptr;
    return std::make_unique<BrowserBridge>(*identity);
}

BrowserBridge::BrowserBridge(Identity identity, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
{
}

BrowserBridge::~BrowserBridge()
{
    for (const Connection &connection : std::as_const(m_connections)) {
        if (connection.socket) {
            connection.socket->abort();
            delete connection.socket;
        }
    }
}

void BrowserBridge::start()
{
    if (m_listener)
        return;
    m_listener = new QTcpServer(this);
    m_listener->setMaxPendingConnections(maxConnections);
    connect(m_listener, &QTcpServer::newConnection, this, &BrowserBridge::accept);
    const bool listening = m_listener->listen(QHostAddress(QHostAddress::LocalHost), quint16(m_identity.port));
    if (onReady)
        onReady(listening);
}

void BrowserBridge::accept()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        if (m_connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QUuid id = QUuid::createUuid();
        socket->setParent(nullptr);
        socket->setReadBufferSize(BrowserBridgeRequest::maxRequestBytes + 1);
        m_connections.insert(id, Connection{socket, {}, false, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { receive(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { close(id); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id] {
            // A read error or the peer's end before a complete request: closed without a reply.
            if (m_connections.contains(id) && !m_connections.value(id).answered)
                close(id);
        });
        QTimer::singleShot(m_deadlineMs, this, [this, id] { deadline(id); });
        if (socket->bytesAvailable() > 0)
            receive(id);
    }
}

void BrowserBridge::receive(const QUuid &id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || it->answered || !it->socket)
        return;
    it->buffer += it->socket->read(BrowserBridgeRequest::maxRequestBytes + 1 - it->buffer.size());
    std::optional<BrowserBridgeRequest> request;
    try {
        request = BrowserBridgeRequest::parse(it->buffer, m_identity.port);
    } catch (const BrowserBridgeRequest::ParseError &) {
        send(BrowserBridgeReply::error(400, QStringLiteral("Invalid request")), id);
        return;
    }
    if (request) {
        if (const std::optional<BrowserBridgeReply> reply = answerItself(*request)) {
            send(*reply, id);
            return;
        }
        // Nothing more is read from this connection; it waits for the owner's answer or its deadline (a
        // connection that is gone by then takes no answer).
        it->answered = true;
        const auto owner = onRequest;
        owner(*request, Answer(this, id));
        return;
    }
    if (it->socket->state() != QAbstractSocket::ConnectedState)
        close(id);
}

std::optional<BrowserBridgeReply> BrowserBridge::answerItself(const BrowserBridgeRequest &request) const
{
    if (request.method == QLatin1String("GET") && request.path == QLatin1String("/connect")) {
        BrowserBridgeReply page;
        page.type = QStringLiteral("text/html; charset=utf-8");
        page.body = QStringLiteral("<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Tollbeck</title>"
                                   "<p>Opening browser approval\u2026</p></html>")
                        .toUtf8();
        return page;
    }
    if (request.origin != QStringLiteral("chrome-extension://") + m_identity.extensionID)
        return BrowserBridgeReply::error(403, QStringLiteral("Not authorized"));
    if (request.method == QLatin1String("OPTIONS"))
        return BrowserBridgeReply::json(200, Json::object());
    if (!onRequest)
        return BrowserBridgeReply::error(403, QStringLiteral("Not connected"));
    return std::nullopt;
}

QByteArray BrowserBridge::replyBytes(const BrowserBridgeReply &reply) const
{
    const QString head = QStringLiteral("HTTP/1.1 %1 Response\r\n").arg(reply.status)
                         + QStringLiteral("Content-Type: ") + reply.type + QStringLiteral("\r\n")
                         + QStringLiteral("Content-Length: %1\r\n").arg(reply.body.size())
                         + QStringLiteral("Connection: close\r\n"
                                          "Cache-Control: no-store\r\n"
                                          "X-Content-Type-Options: nosniff\r\n"
                                          "Referrer-Policy: no-referrer\r\n"
                                          "Access-Control-Allow-Origin: chrome-extension://")
                         + m_identity.extensionID
                         + QStringLiteral("\r\n"
                                          "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                                          "Access-Control-Allow-Headers: Content-Type\r\n"
                                          "Access-Control-Allow-Private-Network: true\r\n"
                                          "Content-Security-Policy: default-src 'none'; script-src 'self'; connect-src 'self'; "
                                          "style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'\r\n"
                                          "\r\n");
    return head.toUtf8() + reply.body;
}

void BrowserBridge::Answer::operator()(const BrowserBridgeReply &reply) const
{
    if (waiting())
        m_bridge->send(reply, m_id);
}

bool BrowserBridge::Answer::waiting() const
{
    if (!m_bridge)
        return false;
    const auto it = m_bridge->m_connections.constFind(m_id);
    return it != m_bridge->m_connections.cend() && it->socket && !it->replied;
}

void BrowserBridge::deadline(const QUuid &id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // A request the owner has not answered yet is answered now, so the companion knows it failed; one
    // still incomplete is dropped without a reply.
    if (it->answered && !it->replied && it->socket && it->socket->state() == QAbstractSocket::ConnectedState) {
        send(BrowserBridgeReply::error(503, QStringLiteral("Tollbeck is busy. Try again.")), id);
        QTimer::singleShot(1000, this, [this, id] { close(id); });
        return;
    }
    close(id);
}

void BrowserBridge::send(const BrowserBridgeReply &reply, const QUuid &id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->socket || it->replied)
        return;
    it->answered = true;
    it->replied = true;
    it->buffer.clear();
    it->socket->write(replyBytes(reply));
    // Closes once the reply is written; `disconnected` then takes it out of the table.
    it->socket->disconnectFromHost();
}

void BrowserBridge::close(const QUuid &id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    QPointer<QTcpSocket> socket = it->socket;
    m_connections.erase(it);
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
