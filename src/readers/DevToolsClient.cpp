#include "readers/DevToolsClient.h"

#include "platform/DevToolsConnection.h"
#include "platform/DevToolsWebSocket.h"

#include <QEventLoop>
#include <QTimer>

namespace {

struct Outcome
{
    bool done = false;
    DevToolsClient::Answer answer;
    QEventLoop *loop = nullptr;
};

QCoro::Task<void> collect(DevToolsConnection *connection, QString method, QJsonObject params, QString sessionId,
                          int timeoutMs, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->answer.result = co_await connection->call(method, params, sessionId, std::chrono::milliseconds(timeoutMs));
    } catch (const DevToolsError &error) {
        if (error.kind() == DevToolsError::Kind::Reply)
            outcome->answer.error = QString::fromUtf8(error.what());
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace

DevToolsClient::DevToolsClient(int limitMs)
    : m_socket(new DevToolsWebSocket)
    , m_connection(std::make_unique<DevToolsConnection>(m_socket))
    , m_limitMs(limitMs)
{
    m_since.start();
}

DevToolsClient::~DevToolsClient() = default;

int DevToolsClient::left(int timeoutMs) const
{
    return int(qMin<qint64>(timeoutMs, m_limitMs - m_since.elapsed()));
}

bool DevToolsClient::open(const QUrl &address, int timeoutMs)
{
    const int wait = left(timeoutMs);
    if (wait <= 0 || !m_socket->open(address))
        return false;
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    QObject::connect(m_socket, &DevToolsWebSocket::opened, &loop, &QEventLoop::quit);
    QObject::connect(m_socket, &DevToolsTransport::closed, &loop, &QEventLoop::quit);
    loop.exec();
    return m_socket->isOpen();
}

DevToolsClient::Answer DevToolsClient::call(const QString &method, const QJsonObject &params, int timeoutMs,
                                            const QString &sessionId)
{
    const int wait = left(timeoutMs);
    if (wait <= 0 || !m_connection->isOpen())
        return {};
    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<void> task = collect(m_connection.get(), method, params, sessionId, wait, outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    return outcome->answer;
}
