#pragma once

#include "platform/Json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One complete request the bridge read from the browser companion.
struct BrowserBridgeRequest
{
    QString method; // "GET", "POST" or "OPTIONS"
    QString path;   // the request target as sent, query included
    std::optional<QString> origin;
    QByteArray body;

    bool operator==(const BrowserBridgeRequest &) const = default;

    struct ParseError : std::runtime_error
    {
        ParseError() : std::runtime_error("invalid request") {}
    };

    static constexpr qsizetype maxHeaderBytes = 8192;
    static constexpr qsizetype maxBodyBytes = 65536;
    // The most a connection may send (0x12000 bytes): a full header block and a full body together do
    // not fit.
    static constexpr qsizetype maxRequestBytes = 73728;

    // Everything received on one connection so far: the request once it is complete, none while more may
    // make it valid; ParseError as soon as it cannot become a valid request for a bridge on `port`.
    static std::optional<BrowserBridgeRequest> parse(const QByteArray &bytes, int port);
};

// What the bridge answers: a status, a content type and the body.
struct BrowserBridgeReply
{
    int status = 200;
    QString type = QStringLiteral("application/json");
    QByteArray body;

    static BrowserBridgeReply json(int status, const Json &object);
    static BrowserBridgeReply error(int status, const QString &text);
    static BrowserBridgeReply ok();
};

// The program's own small HTTP/1.1 server on 127.0.0.1 for the browser companion extension: one request
// per connection, checked strictly, answered with fixed security and CORS headers, and closed. It
// answers malformed requests, the approval page, callers other than the companion and preflights
// itself, and hands every other request to its owner.
class BrowserBridge : public QObject
{
    Q_OBJECT
public:
    // The port to listen on and the one extension the bridge trusts.
    struct Identity
    {
        int port = 0;
        QString extensionID;
    };
    // The identity resource's text, checked: an object with "extensionId" of 32 letters a to p and an
    // integral "port" from 1024 to 65535.
    static std::optional<Identity> identityFrom(const QByteArray &resource);
    // A bridge for the identity resource "BrowserCompanion.json" of the program's resources; none when it
    // is missing or invalid.
    static std::unique_ptr<BrowserBridge> fromResources();

    explicit BrowserBridge(Identity identity, QObject *parent = nullptr);
    ~BrowserBridge() override;

    int port() const { return m_identity.port; }
    QString extensionID() const { return m_identity.extensionID; }

    // The owner's side of one request: its reply, at once or later. The connection waits for it until
    // its deadline, when the bridge answers 503 itself; from then on `waiting()` is false, the reply goes
    // nowhere, and the owner must not keep what it changed for this request.
    class Answer
    {
    public:
        Answer() = default;
        void operator()(const BrowserBridgeReply &reply) const;
        bool waiting() const;
        explicit operator bool() const { return bool(m_bridge); }

    private:
        friend class BrowserBridge;
        Answer(BrowserBridge *bridge, QUuid id) : m_bridge(bridge), m_id(id) {}
        QPointer<BrowserBridge> m_bridge;
        QUuid m_id;
    };
    std::function<void(const BrowserBridgeRequest &request, Answer answer)> onRequest;
    std::function<void(bool ready)> onReady;

    // Starts listening on 127.0.0.1 (once); the outcome goes to onReady.
    void start();

    // How long a connection lives from its acceptance to its reply (5 s).
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    static constexpr int maxConnections = 16;
    int openConnections() const { return int(m_connections.size()); }

    // The bytes of a reply as the bridge writes it.
    QByteArray replyBytes(const BrowserBridgeReply &reply) const;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool answered = false; // the request went to the owner, or a reply was written
        bool replied = false;
    };

    void deadline(const QUuid &id);

    void accept();
    void receive(const QUuid &id);
    void send(const BrowserBridgeReply &reply, const QUuid &id);
    void close(const QUuid &id);
    // The bridge's own answer; none when the request is the owner's to answer.
    std::optional<BrowserBridgeReply> answerItself(const BrowserBridgeRequest &request) const;

    Identity m_identity;
    QTcpServer *m_listener = nullptr;
    QHash<QUuid, Connection> m_connections;
    int m_deadlineMs = 5000;
};
