#include "readers/DevToolsClient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

bool DevToolsClient::isLoopback(const QUrl &address)
{
    if (!address.isValid() || address.scheme() != QLatin1String("ws") || !address.userInfo().isEmpty())
        return false;
    const QHostAddress host(address.host());
    return !host.isNull() && host.isLoopback();
}

DevToolsClient::DevToolsClient(int limitMs)
    : m_socket(std::make_unique<QWebSocket>())
    , m_limitMs(limitMs)
{
    m_since.start();
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(), [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Events carry no id and are not waited for.
        if (message.contains(QLatin1String("id")))
            m_replies.insert(message.value(QLatin1String("id")).toInt(), message);
    });
}

DevToolsClient::~DevToolsClient()
{
    m_socket->abort();
}

int DevToolsClient::left(int timeoutMs) const
{
    return int(qMin<qint64>(timeoutMs, m_limitMs - m_since.elapsed()));
}

bool DevToolsClient::open(const QUrl &address, int timeoutMs)
{
    if (!isLoopback(address))
        return false;
    const int wait = left(timeoutMs);
    if (wait <= 0)
        return false;
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    m_socket->open(address);
    loop.exec();
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

DevToolsClient::Answer DevToolsClient::call(const QString &method, const QJsonObject &params, int timeoutMs,
                                            const QString &sessionId)
{
    const int wait = left(timeoutMs);
    if (wait <= 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return {};
    const int id = m_nextId++;
    QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        command.insert(QStringLiteral("sessionId"), sessionId);

    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, &loop, [&] {
        if (m_replies.contains(id))
            loop.quit();
    });
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    if (!m_replies.contains(id))
        loop.exec();

    const QJsonObject reply = m_replies.take(id);
    if (reply.isEmpty())
        return {};
    if (reply.contains(QLatin1String("error")))
        return {std::nullopt, reply.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString()};
    return {reply.value(QLatin1String("result")).toObject(), {}};
}
