#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QWebSocket;

// One connection to a browser's DevTools endpoint on this computer, made and used on one worker thread:
// every call blocks that thread (spinning a local event loop) until its answer or its time-out. Only
// loopback WebSocket addresses are ever opened.
class DevToolsClient
{
public:
    // ws:// to 127.0.0.0/8 or ::1, by address (a host name could resolve anywhere).
    static bool isLoopback(const QUrl &address);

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

    std::unique_ptr<QWebSocket> m_socket;
    QElapsedTimer m_since;
    int m_limitMs;
    int m_nextId = 1;
    QHash<int, QJsonObject> m_replies;
};
