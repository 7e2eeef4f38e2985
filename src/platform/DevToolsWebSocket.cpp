#include "platform/DevToolsWebSocket.h"

#include <QHostAddress>
#include <QWebSocket>

bool DevToolsWebSocket::isLoopback(const QUrl &address)
{
    if (!address.isValid() || address.scheme() != QLatin1String("ws") || !address.userInfo().isEmpty())
        return false;
    const QHostAddress host(address.host());
    return !host.isNull() && host.isLoopback();
}

DevToolsWebSocket::DevToolsWebSocket(QObject *parent)
    : DevToolsTransport(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_open = true;
        emit opened();
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_open = false;
        emit closed();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { emit messageReceived(text.toUtf8()); });
}

DevToolsWebSocket::~DevToolsWebSocket()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

bool DevToolsWebSocket::open(const QUrl &address)
{
    if (!isLoopback(address))
        return false;
    m_socket->open(address);
    return true;
}

void DevToolsWebSocket::send(const QByteArray &message)
{
    if (m_open)
        m_socket->sendTextMessage(QString::fromUtf8(message));
}

bool DevToolsWebSocket::isOpen() const
{
    return m_open;
}

void DevToolsWebSocket::close()
{
    if (m_open)
        m_socket->close();
}
