#pragma once

#include "platform/Json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// One request as the stub received it.
struct StubRequest
{
    QByteArray method;
    QByteArray path;  // as sent: percent-encoding kept, no query
    QByteArray query; // after "?", without it
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in the order sent
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    // The value of a header (the first of that name); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The body as JSON (throws DecodeError when it is not).
    Json json() const;
};

// A scripted answer.
struct StubReply
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;   // answer after this long
    bool hold = false; // answer only when the test calls releaseHeld()
    QByteArray raw;    // when set: written as is instead of an HTTP answer; the connection closes 0.5 s later

    static StubReply json(const Json &body, int status = 200);
    static StubReply text(int status, QByteArray body = {});
    // A 200 page: `body` behind a doctype and a UTF-8 charset, as text/html.
    static StubReply html(const QByteArray &body);
    StubReply &withHeader(QByteArray name, QByteArray value);
    StubReply &delayed(int ms);
    StubReply &held();
};

// A loopback HTTP/1.1 server for tests and local runs: it records every request, answers from a route
// table (method + path pattern; "*" stands for one path segment; the route added last wins; anything
// else is 404 {"message":"Not found."}), and serves GET /v1/stream (unless a route for it was added) as a
// server-sent event stream (chunked) that the test pushes frames into, closes or cuts. Request bodies
// are read by their content-length. It keeps everything in memory.
//
//     StubServer server;                                     // 127.0.0.1, a free port
//     server.route("GET", "/v1/rules/*/conversation", StubReply::json(Json{{"turns", Json::array()}}));
//     server.route("POST", "/v1/chat/intent", [](const StubRequest &r) { return StubReply::json(...); });
//     server.route("GET", "/v1/me", StubReply::json(...).held());   // answered at releaseHeld()
//     ... client requests ...; server.lastRequest().json()["stage"] ...
//     server.pushEvent(alertJson); server.pushEvent("{}", "rules"); server.closeStreams();
class StubServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<StubReply(const StubRequest &)>;

    // Listens on 127.0.0.1 at `port` (0: any free port). Check isListening().
    explicit StubServer(quint16 port = 0, QObject *parent = nullptr);
    // Listens on another loopback address, 127.0.0.2 say.
    StubServer(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~StubServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://<address>:<port>", "http://127.0.0.1:<port>" by default
    QUrl url() const;

    // ---- routes ----
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    void route(const QByteArray &method, const QString &pattern, StubReply reply);
    void removeRoute(const QByteArray &method, const QString &pattern);

    // ---- faults ----
    // A fault answers a request instead of its route. With `applied` the route handles the request first
    // and its answer is dropped: the server did the work, the client hears otherwise (or late, or never).
    struct Fault
    {
        StubReply reply;
        bool applied = false;
    };
    // Consulted for every request but the event stream; none lets the routes answer. Empty removes it.
    void setFault(std::function<std::optional<Fault>(const StubRequest &)> fault) { m_fault = std::move(fault); }

    // ---- what arrived ----
    QList<StubRequest> requests() const { return m_requests; }
    // Requests with that method and exact (encoded) path.
    QList<StubRequest> requestsTo(const QByteArray &method, const QByteArray &path) const;
    int requestCount() const { return int(m_requests.size()); }
    StubRequest lastRequest() const { return m_requests.isEmpty() ? StubRequest{} : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until that many requests arrived in all.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // ---- held answers ----
    int heldCount() const;
    // Answers every held request now (connections the client gave up on are skipped).
    void releaseHeld();

    // ---- the event stream at GET /v1/stream ----
    // Instead of a stream, answer the next stream requests with this (a 401, say); nullopt restores.
    void setStreamRefusal(std::optional<StubReply> reply) { m_streamRefusal = std::move(reply); }
    // Bytes written to each new stream right after its head (the events after a Last-Event-ID, say).
    void setStreamStart(std::function<QByteArray(const StubRequest &)> start) { m_streamStart = std::move(start); }
    // Streams open now.
    int streamCount() const;
    bool waitForStreams(int count, int timeoutMs = 5000) const;
    // Writes bytes, as one chunk, to every open stream, at once.
    void pushRaw(const QByteArray &bytes);
    // One frame: "event: <event>\n" when given, then "data: <data>\n\n".
    void pushEvent(const QByteArray &data, const QByteArray &event = {});
    // Ends every open stream cleanly (the last chunk), then closes its connection.
    void closeStreams();
    // Cuts every open stream's connection without ending the body.
    void dropStreams();

Q_SIGNALS:
    void requestReceived(const StubRequest &request);

private:
    struct Route
    {
        QByteArray method;
        QList<QString> segments;
        Handler handler;
    };
    struct Held
    {
        QPointer<QTcpSocket> socket;
        StubReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, StubRequest request);
    StubReply handle(const Route &route, const StubRequest &request);
    void answer(QTcpSocket *socket, const StubReply &reply);
    void write(QTcpSocket *socket, const StubReply &reply);
    void openStream(QTcpSocket *socket, const StubRequest &request);
    const Route *match(const QByteArray &method, const QByteArray &path) const;

    QTcpServer *m_server;
    QHostAddress m_address;
    QList<Route> m_routes;
    QList<StubRequest> m_requests;
    QList<Held> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_streams;
    std::optional<StubReply> m_streamRefusal;
    std::function<QByteArray(const StubRequest &)> m_streamStart;
    std::function<std::optional<Fault>(const StubRequest &)> m_fault;
};
