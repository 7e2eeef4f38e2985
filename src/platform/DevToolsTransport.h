#pragma once

#include <QByteArray>
#include <QObject>

// One connection to a browser's DevTools endpoint, seen as whole JSON messages. The message layer
// (DevToolsConnection) sits on top and knows nothing of how the bytes travel: a pipe to a browser we
// started, or a WebSocket to one the user started.
class DevToolsTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DevToolsTransport() override = default;

    // Sends one message (a JSON text, without any framing). Ignored once the transport is closed.
    virtual void send(const QByteArray &message) = 0;
    virtual bool isOpen() const = 0;
    // Closes the transport; closed() follows (once) if it was open.
    virtual void close() = 0;

signals:
    // One whole message as the browser sent it.
    void messageReceived(const QByteArray &message);
    // The far end went away or close() was called; no message follows.
    void closed();
};
