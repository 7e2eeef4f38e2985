#include "account/LoopbackTicket.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace {

constexpr qint64 maxRequestBytes = 8192;
const char *const answeredProperty = "hkwAnswered";

} // namespace

// The listener itself; every one of its events runs on the loopback thread.
class LoopbackServer : public QObject
{
public:
    explicit LoopbackServer(LoopbackTicket *owner)
        : m_owner(owner)
        , m_server(this)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::acceptPending);
    }

    quint16 listen()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            HKW_WARN("auth") << "sign-in listener could not start:" << m_server.errorString();
            return 0;
        }
        return m_server.serverPort();
    }

    void stop()
    {
        m_server.close();
        const auto sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets) {
            socket->abort();
            delete socket;
        }
    }

    bool listening() const { return m_server.isListening(); }

    int idleTimeout = 5000;

private:
    void acceptPending()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            serve(socket);
        }
    }

    // One receive, one reply, then the connection is closed.
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket, socket->read(maxRequestBytes)); });
        // A peer that closes without sending anything is still answered (the send may fail).
        connect(socket, &QTcpSocket::readChannelFinished, this, [this, socket] { answer(socket, socket->read(maxRequestBytes)); });
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket, idle] {
            if (!socket->property(answeredProperty).toBool()) {
                answer(socket, QByteArray());
                idle->start(idleTimeout);
            } else {
                // The reply was never taken off our hands: give up on the peer.
                socket->abort();
                socket->deleteLater();
            }
        });
        idle->start(idleTimeout);
    }

    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        if (socket->property(answeredProperty).toBool())
            return;
        socket->setProperty(answeredProperty, true);
        const std::optional<QString> ticket = LoopbackTicket::acceptedTicket(request);
        socket->write(LoopbackTicket::reply(ticket.has_value()));
        if (ticket)
            m_owner->store(*ticket);
        // Closes once the reply has been written (or at once when the peer is gone).
        socket->disconnectFromHost();
    }

    LoopbackTicket *m_owner;
    QTcpServer m_server;
};

LoopbackTicket::LoopbackTicket()
{
    m_thread.setObjectName(QStringLiteral("app.harkwell.loopback"));
    m_server = new LoopbackServer(this);
    m_server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
    if (!m_thread.isRunning()) {
        delete m_server;
        m_server = nullptr;
        throw std::runtime_error("the sign-in listener's thread could not start");
    }
}

LoopbackTicket::~LoopbackTicket()
{
    cancel();
}

QCoro::Task<std::optional<quint16>> LoopbackTicket::start()
{
    if (m_started || m_cancelled || !m_server)
        co_return std::nullopt;
    m_started = true;
    quint16 port = 0;
    LoopbackServer *server = m_server;
    QMetaObject::invokeMethod(server, [server, &port] { port = server->listen(); }, Qt::BlockingQueuedConnection);
    if (port == 0)
        co_return std::nullopt;
    co_return port;
}

bool LoopbackTicket::hasTicket() const
{
    QMutexLocker lock(&m_lock);
    return m_received.has_value();
}

std::optional<QString> LoopbackTicket::takeTicket()
{
    QMutexLocker lock(&m_lock);
    return std::exchange(m_received, std::nullopt);
}

void LoopbackTicket::store(const QString &ticket)
{
    QMutexLocker lock(&m_lock);
    m_received = ticket;
}

void LoopbackTicket::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_server && m_thread.isRunning()) {
        LoopbackServer *server = m_server;
        QMetaObject::invokeMethod(server, [server] { server->stop(); }, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    m_thread.wait();
    m_server = nullptr; // deleted on the thread's way out
}

bool LoopbackTicket::isListening() const
{
    if (m_cancelled || !m_server)
        return false;
    bool listening = false;
    LoopbackServer *server = m_server;
    QMetaObject::invokeMethod(server, [server, &listening] { listening = server->listening(); }, Qt::BlockingQueuedConnection);
    return listening;
}

void LoopbackTicket::setIdleTimeout(int milliseconds)
{
    if (!m_server || m_cancelled)
        return;
    LoopbackServer *server = m_server;
    QMetaObject::invokeMethod(server, [server, milliseconds] { server->idleTimeout = milliseconds; }, Qt::BlockingQueuedConnection);
}

QString LoopbackTicket::page(const QString &title, const QString &text)
{
    return QStringLiteral("<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>") + title
        + QStringLiteral("</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>\n"
                         "<body style=\"font-family:-apple-system,system-ui,sans-serif;display:grid;place-items:center;"
                         "min-height:90vh;margin:0;background:#0b1020;color:#e6e9f5\">\n"
                         "<main style=\"text-align:center;max-width:360px\"><div style=\"font-size:44px\">\u2713</div>"
                         "<h1 style=\"font-size:22px\">")
        + title + QStringLiteral("</h1>\n<p style=\"color:#a8b0c8\">") + text
        + QStringLiteral("</p></main><script>setTimeout(() => window.close(), 1500)</script></body></html>");
}

QByteArray LoopbackTicket::reply(bool accepted)
{
    QString title;
    QString text;
    if (accepted) {
        title = QCoreApplication::translate("LoopbackTicket", "Connected");
        text = QCoreApplication::translate("LoopbackTicket", "Tollbeck on this computer is in your account. You can close this tab.");
    } else {
        title = QStringLiteral("Tollbeck");
    }
    const QByteArray body = page(title, text).toUtf8();
    QByteArray out;
    out += accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}
