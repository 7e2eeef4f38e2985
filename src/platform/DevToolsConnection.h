#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class DevToolsTransport;

// Why a command got no result.
class DevToolsError : public std::runtime_error
{
public:
    enum class Kind {
        Reply,    // the browser answered with an error
        TimedOut, // no answer within the command's time-out
        Closed,   // the connection closed before the answer
    };
    DevToolsError(Kind kind, const QString &method, int code, const QString &message);

    Kind kind() const { return m_kind; }
    // The protocol's error code (Reply only).
    int code() const { return m_code; }
    QString method() const { return m_method; }

private:
    Kind m_kind;
    QString m_method;
    int m_code;
};

// One event of the protocol; `sessionId` names the attached target it came from (empty: the browser).
struct DevToolsEvent
{
    QString method;
    QJsonObject params;
    QString sessionId;
};

// The message layer of the DevTools protocol over any transport: numbered commands and their replies,
// events, and flat per-target sessions. Every command has a time-out; every pending command fails with
// Closed when the transport goes away. Lives on the thread of its transport (the main thread).
class DevToolsConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // Takes the transport as a child.
    explicit DevToolsConnection(DevToolsTransport *transport, QObject *parent = nullptr);
    ~DevToolsConnection() override;

    bool isOpen() const;
    void close();

    // Sends a command and returns its result. Throws DevToolsError.
    QCoro::Task<QJsonObject> call(QString method, QJsonObject params = {}, QString sessionId = {},
                                  std::chrono::milliseconds timeout = defaultTimeout);

    // Waits for the next event named `method` of that session that `accept` takes (all when empty).
    // Throws DevToolsError (TimedOut, Closed).
    QCoro::Task<DevToolsEvent> nextEvent(QString method, QString sessionId,
                                         std::function<bool(const QJsonObject &)> accept = {},
                                         std::chrono::milliseconds timeout = defaultTimeout);

    struct Waiter;

signals:
    void event(const DevToolsEvent &event);
    void closed();

private:
    void receive(const QByteArray &message);
    void failAll(const QString &why);

    DevToolsTransport *m_transport;
    qint64 m_nextId = 0;
    QHash<qint64, std::shared_ptr<Waiter>> m_commands;
    QList<std::shared_ptr<Waiter>> m_eventWaiters;
};

// A target (page) attached with flatten: commands and events of that session only.
class DevToolsSession
{
public:
    DevToolsSession() = default;
    DevToolsSession(DevToolsConnection *connection, QString sessionId)
        : m_connection(connection), m_sessionId(std::move(sessionId))
    {
    }

    bool isValid() const { return m_connection && !m_sessionId.isEmpty(); }
    QString id() const { return m_sessionId; }
    DevToolsConnection *connection() const { return m_connection; }

    // As DevToolsConnection::call within this session; Closed when the connection is gone.
    QCoro::Task<QJsonObject> call(QString method, QJsonObject params = {},
                                  std::chrono::milliseconds timeout = DevToolsConnection::defaultTimeout) const;
    QCoro::Task<DevToolsEvent> nextEvent(QString method, std::function<bool(const QJsonObject &)> accept = {},
                                         std::chrono::milliseconds timeout = DevToolsConnection::defaultTimeout) const;

private:
    QPointer<DevToolsConnection> m_connection;
    QString m_sessionId;
};

Q_DECLARE_METATYPE(DevToolsEvent)
