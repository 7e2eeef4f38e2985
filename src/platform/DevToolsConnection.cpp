#include "platform/DevToolsConnection.h"

#include "platform/DevToolsTransport.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QTimer>

#include <coroutine>
#include <optional>

DevToolsError::DevToolsError(Kind kind, const QString &method, int code, const QString &message)
    : std::runtime_error((method + QStringLiteral(": ") + message).toStdString()),
      m_kind(kind),
      m_method(method),
      m_code(code)
{
}

// One command waiting for its reply, or one wait for an event. The coroutine that waits is resumed
// from the event loop of the thread it waits on (where the timer lives), never from inside the
// dispatch of a message or from a destructor, and not at all once the waiter is gone.
struct DevToolsConnection::Waiter
{
    QString method;
    QString sessionId;
    std::function<bool(const QJsonObject &)> accept;

    std::optional<QJsonObject> result;
    std::optional<DevToolsEvent> event;
    std::optional<DevToolsError> error;
    bool done = false;
    std::coroutine_handle<> handle;
    QTimer timer;

    void finish()
    {
        if (done)
            return;
        done = true;
        timer.stop();
        if (std::coroutine_handle<> h = std::exchange(handle, {}))
            QMetaObject::invokeMethod(&timer, [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void fail(DevToolsError::Kind kind, int code, const QString &message)
    {
        if (done)
            return;
        error.emplace(kind, method, code, message);
        finish();
    }
};

namespace {

struct Finished
{
    std::shared_ptr<DevToolsConnection::Waiter> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    void await_resume() const noexcept {}
};

} // namespace

DevToolsConnection::DevToolsConnection(DevToolsTransport *transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{
    qRegisterMetaType<DevToolsEvent>();
    transport->setParent(this);
    connect(transport, &DevToolsTransport::messageReceived, this, &DevToolsConnection::receive);
    connect(transport, &DevToolsTransport::closed, this, [this] {
        failAll(QStringLiteral("the connection closed"));
        emit closed();
    });
}

DevToolsConnection::~DevToolsConnection()
{
    disconnect(m_transport, nullptr, this, nullptr);
    failAll(QStringLiteral("the connection was destroyed"));
}

bool DevToolsConnection::isOpen() const
{
    return m_transport->isOpen();
}

void DevToolsConnection::close()
{
    m_transport->close();
}

void DevToolsConnection::failAll(const QString &why)
{
    const auto commands = std::exchange(m_commands, {});
    for (const auto &waiter : commands)
        waiter->fail(DevToolsError::Kind::Closed, 0, why);
    const auto events = std::exchange(m_eventWaiters, {});
    for (const auto &waiter : events)
        waiter->fail(DevToolsError::Kind::Closed, 0, why);
}

QCoro::Task<QJsonObject> DevToolsConnection::call(QString method, QJsonObject params, QString sessionId,
                                                  std::chrono::milliseconds timeout)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->method = method;
    if (!m_transport->isOpen()) {
        waiter->fail(DevToolsError::Kind::Closed, 0, QStringLiteral("the connection is closed"));
    } else {
        const qint64 id = ++m_nextId;
        QJsonObject message{{QStringLiteral("id"), id},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        if (!sessionId.isEmpty())
            message.insert(QStringLiteral("sessionId"), sessionId);
        m_commands.insert(id, waiter);
        waiter->timer.setSingleShot(true);
        QPointer<DevToolsConnection> self(this);
        QObject::connect(&waiter->timer, &QTimer::timeout, [self, id, raw = waiter.get()] {
            if (self)
                self->m_commands.remove(id);
            raw->fail(DevToolsError::Kind::TimedOut, 0, QStringLiteral("no answer in time"));
        });
        waiter->timer.start(timeout);
        m_transport->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
    Finished finished{waiter}; // a named awaiter: GCC 12 mishandles a temporary one
    co_await finished;
    if (waiter->error)
        throw *waiter->error;
    QJsonObject result = *waiter->result;
    co_return result;
}

QCoro::Task<DevToolsEvent> DevToolsConnection::nextEvent(QString method, QString sessionId,
                                                         std::function<bool(const QJsonObject &)> accept,
                                                         std::chrono::milliseconds timeout)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->method = method;
    waiter->sessionId = sessionId;
    waiter->accept = std::move(accept);
    if (!m_transport->isOpen()) {
        waiter->fail(DevToolsError::Kind::Closed, 0, QStringLiteral("the connection is closed"));
    } else {
        m_eventWaiters.append(waiter);
        waiter->timer.setSingleShot(true);
        QPointer<DevToolsConnection> self(this);
        QObject::connect(&waiter->timer, &QTimer::timeout, [self, raw = waiter.get()] {
            if (self)
                self->m_eventWaiters.removeIf([raw](const auto &w) { return w.get() == raw; });
            raw->fail(DevToolsError::Kind::TimedOut, 0, QStringLiteral("no event in time"));
        });
        waiter->timer.start(timeout);
    }
    Finished finished{waiter};
    co_await finished;
    if (waiter->error)
        throw *waiter->error;
    DevToolsEvent event = *waiter->event;
    co_return event;
}

void DevToolsConnection::receive(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject()) {
        HKW_WARN("webengine") << "DevTools message that is not a JSON object:" << parseError.errorString();
        return;
    }
    const QJsonObject message = document.object();
    if (message.contains(QStringLiteral("id"))) {
        const auto waiter = m_commands.take(message.value(QStringLiteral("id")).toInteger(-1));
        if (!waiter)
            return; // the answer to a command that already timed out
        if (message.value(QStringLiteral("error")).isObject()) {
            const QJsonObject error = message.value(QStringLiteral("error")).toObject();
            waiter->fail(DevToolsError::Kind::Reply, error.value(QStringLiteral("code")).toInt(),
                         error.value(QStringLiteral("message")).toString());
        } else {
            waiter->result = message.value(QStringLiteral("result")).toObject();
            waiter->finish();
        }
        return;
    }
    DevToolsEvent event{message.value(QStringLiteral("method")).toString(),
                        message.value(QStringLiteral("params")).toObject(),
                        message.value(QStringLiteral("sessionId")).toString()};
    if (event.method.isEmpty())
        return;
    for (auto it = m_eventWaiters.begin(); it != m_eventWaiters.end(); ++it) {
        const auto waiter = *it;
        if (waiter->method == event.method && waiter->sessionId == event.sessionId
            && (!waiter->accept || waiter->accept(event.params))) {
            m_eventWaiters.erase(it);
            waiter->event = event;
            waiter->finish();
            break;
        }
    }
    emit this->event(event);
}

QCoro::Task<QJsonObject> DevToolsSession::call(QString method, QJsonObject params,
                                               std::chrono::milliseconds timeout) const
{
    if (!m_connection)
        throw DevToolsError(DevToolsError::Kind::Closed, method, 0, QStringLiteral("the connection is gone"));
    return m_connection->call(std::move(method), std::move(params), m_sessionId, timeout);
}

QCoro::Task<DevToolsEvent> DevToolsSession::nextEvent(QString method, std::function<bool(const QJsonObject &)> accept,
                                                      std::chrono::milliseconds timeout) const
{
    if (!m_connection)
        throw DevToolsError(DevToolsError::Kind::Closed, method, 0, QStringLiteral("the connection is gone"));
    return m_connection->nextEvent(std::move(method), m_sessionId, std::move(accept), timeout);
}
