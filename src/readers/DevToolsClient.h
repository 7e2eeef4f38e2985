#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class DevToolsConnection;
class DevToolsWebSocket;

// The DevTools protocol for one blocking operation on a worker thread: a connection over a loopback
// WebSocket, made and used on that thread, each call waiting (in a local event loop) for its answer or
// its time-out. Only loopback addresses are ever opened.
class DevToolsClient
{
public:
    // Every call of this client ends at most `limitMs` after it was made.
    explicit DevToolsClient(int limitMs);
    ~DevToolsClient();

    // Connects, waiting at most `timeoutMs`; false for an address that is not loopback or that does not
    // answer.
    bool open(const QUrl &address, int timeoutMs);

    struct Answer
    {
        std::optional<QJsonObject> result; // absent on an error or no answer in time
        QString error;                      // the browser's error message, when it gave one
    };
    // One command, in a target's session when `sessionId` is not empty.
    Answer call(const QString &method, const QJsonObject &params, int timeoutMs, const QString &sessionId = {});

private:
    int left(int timeoutMs) const;

    DevToolsWebSocket *m_socket; // owned by the connection
    std::unique_ptr<DevToolsConnection> m_connection;
    QElapsedTimer m_since;
    int m_limitMs;
};
