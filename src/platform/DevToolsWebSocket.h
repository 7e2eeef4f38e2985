#pragma once

#include "platform/DevToolsTransport.h"

#include <QUrl>

class QWebSocket;

// The DevTools transport of a browser the user started with a remote-debugging port: one WebSocket to
// its loopback address, one text frame per message. Addresses other than ws:// to a loopback IP are
// refused.
class DevToolsWebSocket final : public DevToolsTransport
{
    Q_OBJECT
public:
    // ws:// to 127.0.0.0/8 or ::1, by address (a host name could resolve anywhere).
    static bool isLoopback(const QUrl &address);

    explicit DevToolsWebSocket(QObject *parent = nullptr);
    ~DevToolsWebSocket() override;

    // Starts connecting; false (and nothing tried) for an address that is not loopback. opened() or
    // closed() follows.
    bool open(const QUrl &address);

    void send(const QByteArray &message) override;
    bool isOpen() const override;
    void close() override;

signals:
    void opened();

private:
    QWebSocket *m_socket;
    bool m_open = false;
};
