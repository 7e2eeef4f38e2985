#include "StubServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool spinUntilTrue(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QList<QString> segmentsOf(const QString &path)
{
    return path.split(QLatin1Char('/'));
}

} // namespace

bool StubRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return true;
    }
    return false;
}

QByteArray StubRequest::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

Json StubRequest::json() const
{
    return json::parse(body);
}

StubReply StubReply::json(const Json &body, int status)
{
    StubReply reply;
    reply.status = status;
    reply.body = json::dump(body);
    reply.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    return reply;
}

StubReply StubReply::text(int status, QByteArray body)
{
    StubReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

StubReply StubReply::html(const QByteArray &body)
{
    return text(200, "<!doctype html><meta charset=utf-8>" + body).withHeader("Content-Type", "text/html");
}

StubReply &StubReply::withHeader(QByteArray name, QByteArray value)
{
    headers.append(qMakePair(std::move(name), std::move(value)));
    return *this;
}

StubReply &StubReply::delayed(int ms)
{
    delayMs = ms;
    return *this;
}

StubReply &StubReply::held()
{
    hold = true;
    return *this;
}

StubServer::StubServer(quint16 port, QObject *parent)
    : StubServer(QHostAddress(QHostAddress::LocalHost), port, parent)
{
}

StubServer::StubServer(const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_address(address)
{
    connect(m_server, &QTcpServer::newConnection, this, &StubServer::onNewConnection);
    m_server->listen(address, port);
}

StubServer::~StubServer()
{
    for (const auto &stream : std::as_const(m_streams)) {
        if (stream)
            stream->abort();
    }
}

bool StubServer::isListening() const
{
    return m_server->isListening();
}

quint16 StubServer::port() const
{
    return m_server->serverPort();
}

QUrl StubServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_address.toString());
    url.setPort(port());
    return url;
}

void StubServer::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    removeRoute(method, pattern);
    m_routes.append(Route{method, segmentsOf(pattern), std::move(handler)});
}

void StubServer::route(const QByteArray &method, const QString &pattern, StubReply reply)
{
    route(method, pattern, [reply](const StubRequest &) { return reply; });
}

void StubServer::removeRoute(const QByteArray &method, const QString &pattern)
{
    const QList<QString> segments = segmentsOf(pattern);
    m_routes.removeIf([&](const Route &r) { return r.method == method && r.segments == segments; });
}

QList<StubRequest> StubServer::requestsTo(const QByteArray &method, const QByteArray &path) const
{
    QList<StubRequest> out;
    for (const auto &request : m_requests) {
        if (request.method == method && request.path == path)
            out.append(request);
    }
    return out;
}

bool StubServer::waitForRequests(int count, int timeoutMs) const
{
    return spinUntilTrue([this, count] { return int(m_requests.size()) >= count; }, timeoutMs);
}

int StubServer::heldCount() const
{
    return int(m_held.size());
}

void StubServer::releaseHeld()
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const auto &h : held) {
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState)
            write(h.socket, h.reply);
    }
}

int StubServer::streamCount() const
{
    int count = 0;
    for (const auto &stream : m_streams) {
        if (stream && stream->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

bool StubServer::waitForStreams(int count, int timeoutMs) const
{
    return spinUntilTrue([this, count] { return streamCount() >= count; }, timeoutMs);
}

void StubServer::pushRaw(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QByteArray chunk = QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    for (const auto &stream : std::as_const(m_streams)) {
        if (stream && stream->state() == QAbstractSocket::ConnectedState) {
            stream->write(chunk);
            stream->flush();
        }
    }
}

void StubServer::pushEvent(const QByteArray &data, const QByteArray &event)
{
    QByteArray frame;
    if (!event.isEmpty())
        frame += "event: " + event + "\n";
    frame += "data: " + data + "\n\n";
    pushRaw(frame);
}

void StubServer::closeStreams()
{
    const auto streams = std::exchange(m_streams, {});
    for (const auto &stream : streams) {
        if (stream && stream->state() == QAbstractSocket::ConnectedState) {
            stream->write("0\r\n\r\n");
            stream->flush();
            stream->disconnectFromHost();
        }
    }
}

void StubServer::dropStreams()
{
    const auto streams = std::exchange(m_streams, {});
    for (const auto &stream : streams) {
        if (stream)
            stream->abort();
    }
}

void StubServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StubServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        StubRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(qMakePair(name, value));
            if (name == "content-length")
                contentLength = value.toLongLong();
        }
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total)
            return;
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, total);
        dispatch(socket, std::move(request));
        if (!m_buffers.contains(socket))
            return;
    }
}

const StubServer::Route *StubServer::match(const QByteArray &method, const QByteArray &path) const
{
    const QList<QString> segments = segmentsOf(QString::fromLatin1(path));
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (it->method != method || it->segments.size() != segments.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < segments.size() && same; ++i)
            same = it->segments[i] == QLatin1String("*") ? !segments[i].isEmpty() : it->segments[i] == segments[i];
        if (same)
            return &*it;
    }
    return nullptr;
}

void StubServer::dispatch(QTcpSocket *socket, StubRequest request)
{
    m_requests.append(request);
    Q_EMIT requestReceived(request);

    if (request.method == "GET" && request.path == "/v1/stream" && !match(request.method, request.path)) {
        if (m_streamRefusal)
            answer(socket, *m_streamRefusal);
        else
            openStream(socket, request);
        return;
    }
    const Route *route = match(request.method, request.path);
    if (m_fault) {
        if (const std::optional<Fault> fault = m_fault(request)) {
            if (fault->applied && route)
                handle(*route, request);
            answer(socket, fault->reply);
            return;
        }
    }
    if (route) {
        answer(socket, handle(*route, request));
        return;
    }
    answer(socket, StubReply::json(Json{{"message", "Not found."}}, 404));
}

StubReply StubServer::handle(const Route &route, const StubRequest &request)
{
    // A request the handler cannot work on is refused, and anything else that goes wrong answers 500:
    // the server stays up for the next request.
    try {
        return route.handler(request);
    } catch (const DecodeError &error) {
        return StubReply::json(Json{{"message", "Invalid request: " + std::string(error.what())}}, 400);
    } catch (const std::exception &error) {
        return StubReply::json(Json{{"message", "Internal error: " + std::string(error.what())}}, 500);
    }
}

void StubServer::answer(QTcpSocket *socket, const StubReply &reply)
{
    if (reply.hold) {
        m_held.append(Held{socket, reply});
        return;
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                write(guard, reply);
        });
        return;
    }
    write(socket, reply);
}

void StubServer::write(QTcpSocket *socket, const StubReply &reply)
{
    if (!reply.raw.isEmpty()) {
        socket->write(reply.raw);
        socket->flush();
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(500, socket, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "content-length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->flush();
}

void StubServer::openStream(QTcpSocket *socket, const StubRequest &request)
{
    socket->write("HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n"
                  "transfer-encoding: chunked\r\n\r\n");
    if (m_streamStart) {
        if (const QByteArray start = m_streamStart(request); !start.isEmpty())
            socket->write(QByteArray::number(start.size(), 16) + "\r\n" + start + "\r\n");
    }
    socket->flush();
    m_streams.append(socket);
}
