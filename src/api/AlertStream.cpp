#include "api/AlertStream.h"

#include "api/ApiError.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace {

const char *const refusedText = "The alert stream refused the connection.";

QString unreachableText()
{
    return QCoreApplication::translate("AlertStream", "Could not reach the server. Check your connection and try again.");
}

QString interruptedText()
{
    return QCoreApplication::translate("AlertStream", "The connection to the server was lost. Trying again.");
}

QString lineTooLongText()
{
    return QCoreApplication::translate("AlertStream", "The server sent an over-long line on the alert stream.");
}

} // namespace

AlertStream::AlertStream(QNetworkReply *reply, double headTimeoutSeconds, std::stop_token token)
    : m_reply(reply)
{
    // Bounds the network layer's buffer: once it is full the socket is no longer read.
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &AlertStream::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &AlertStream::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &AlertStream::onFinished);
    // The client that made the reply went away with it.
    connect(reply, &QObject::destroyed, this, [this] {
        if (m_state == State::opening || m_state == State::reading)
            fail(std::make_exception_ptr(ApiError::network(interruptedText())));
    });
    m_headTimer.setSingleShot(true);
    connect(&m_headTimer, &QTimer::timeout, this, &AlertStream::onHeadTimeout);
    m_headTimer.start(int(headTimeoutSeconds * 1000));
    if (token.stop_possible()) {
        QPointer<AlertStream> guard(this);
        m_stopCallback.emplace(std::move(token), std::function<void()>([guard] {
                                   if (guard)
                                       QMetaObject::invokeMethod(guard.data(), &AlertStream::cancel, Qt::QueuedConnection);
                               }));
    }
}

AlertStream::~AlertStream()
{
    m_stopCallback.reset();
    releaseReply();
    // A consumer still waiting in next() learns from its own guard that the stream is gone.
    if (auto waiter = std::exchange(m_waiter, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> AlertStream::open()
{
    QPointer<AlertStream> self(this);
    while (m_state == State::opening) {
        co_await Wake{this};
        if (!self)
            throw CancelledError();
    }
    switch (m_state) {
    case State::refused:
        throw ApiError::http(m_refusedStatus, QString::fromLatin1(refusedText));
    case State::cancelled:
        throw CancelledError();
    case State::failed:
        // A failure before the head was accepted; later failures reach the consumer through next().
        if (!m_accepted)
            std::rethrow_exception(m_error);
        break;
    default:
        break;
    }
}

QCoro::Task<std::optional<ServerEvent>> AlertStream::next()
{
    QPointer<AlertStream> self(this);
    for (;;) {
        if (!self || m_state == State::cancelled)
            throw CancelledError();
        if (!m_events.empty()) {
            ServerEvent event = std::move(m_events.front().event);
            m_pendingBytes -= m_events.front().bytes;
            m_events.pop_front();
            if (m_paused && qsizetype(m_events.size()) <= maxPendingEvents / 2 && m_pendingBytes <= maxPendingBytes / 2) {
                m_paused = false;
                pump();
            }
            co_return event;
        }
        if (m_state == State::ended)
            co_return std::nullopt;
        if (m_state == State::failed)
            std::rethrow_exception(m_error);
        co_await Wake{this};
    }
}

void AlertStream::close()
{
    cancel();
    m_events.clear();
    m_pendingBytes = 0;
}

qsizetype AlertStream::unparsedBytes() const
{
    return m_held.size() - m_heldAt + (m_reply ? qsizetype(m_reply->bytesAvailable()) : 0);
}

void AlertStream::cancel()
{
    if (m_state == State::opening || m_state == State::reading) {
        m_state = State::cancelled;
        releaseReply();
    } else if (m_state == State::ended || m_state == State::failed) {
        m_state = State::cancelled;
    }
    wake();
}

bool AlertStream::acceptHead()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    m_headTimer.stop();
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        m_accepted = true;
        m_state = State::reading;
    } else {
        // The body of a refusal is not read.
        m_refusedStatus = code;
        m_state = State::refused;
        releaseReply();
    }
    wake();
    return true;
}

void AlertStream::onMetaDataChanged()
{
    if (m_state == State::opening && m_reply)
        acceptHead();
}

void AlertStream::onReadyRead()
{
    if (m_state == State::opening && m_reply)
        acceptHead();
    if (m_state != State::reading || !m_reply)
        return;
    pump();
}

void AlertStream::onFinished()
{
    if (!m_reply)
        return;
    if (m_state == State::opening && !acceptHead()) {
        const auto error = m_reply->error();
        if (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError) {
            m_refusedStatus = -1;
            m_state = State::refused;
            releaseReply();
            wake();
            return;
        }
        HKW_WARN("api") << "alert stream could not open:" << Log::priv(m_reply->errorString());
        fail(std::make_exception_ptr(ApiError::network(unreachableText())));
        return;
    }
    if (m_state != State::reading)
        return;
    // What the reply still holds is handed out before the end.
    m_replyEnded = true;
    pump();
}

void AlertStream::settle()
{
    if (m_reply->error() == QNetworkReply::NoError) {
        // A last line without its line end is not a line: the server or the network cut it.
        m_parser.discardPartialLine();
        m_state = State::ended;
        releaseReply();
        wake();
    } else {
        HKW_WARN("api") << "alert stream broke off:" << Log::priv(m_reply->errorString());
        fail(std::make_exception_ptr(ApiError::network(interruptedText())));
    }
}

void AlertStream::onHeadTimeout()
{
    if (m_state != State::opening)
        return;
    HKW_WARN("api") << "alert stream: no response head in time";
    fail(std::make_exception_ptr(ApiError::network(unreachableText())));
}

void AlertStream::fail(std::exception_ptr error)
{
    m_error = std::move(error);
    m_state = State::failed;
    m_parser.discardPartialLine();
    m_held.clear();
    m_heldAt = 0;
    releaseReply();
    wake();
}

void AlertStream::releaseReply()
{
    m_headTimer.stop();
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply.clear();
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

void AlertStream::wake()
{
    if (!m_waiter || m_wakePosted)
        return;
    m_wakePosted = true;
    // Resumed from the event loop, never from inside the reply's signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (auto waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

bool AlertStream::full() const
{
    return qsizetype(m_events.size()) >= maxPendingEvents || m_pendingBytes >= maxPendingBytes;
}

void AlertStream::pump()
{
    // Events are queued (and a waiting consumer woken) from here only; never re-entered.
    if (m_pumping)
        return;
    m_pumping = true;
    while (m_state == State::reading && m_reply) {
        if (full()) {
            m_paused = true;
            break;
        }
        if (m_heldAt >= m_held.size()) {
            m_held = m_reply->bytesAvailable() > 0 ? m_reply->read(readBufferBytes) : QByteArray();
            m_heldAt = 0;
            if (m_held.isEmpty()) {
                if (m_replyEnded)
                    settle();
                break;
            }
        }
        const auto status = m_parser.feed(m_held.constData() + m_heldAt, m_held.size() - m_heldAt);
        if (status == EventStreamParser::Status::lineTooLong) {
            fail(std::make_exception_ptr(ApiError::transport(lineTooLongText())));
            break;
        }
        m_heldAt += m_parser.consumed();
    }
    if (m_heldAt >= m_held.size()) {
        m_held.clear();
        m_heldAt = 0;
    }
    m_pumping = false;
}

bool AlertStream::queue(ServerEvent event)
{
    const bool rules = event.kind == ServerEvent::Kind::rulesChanged;
    if (rules && !m_events.empty() && m_events.back().event.kind == ServerEvent::Kind::rulesChanged)
        return true;
    const qsizetype bytes = m_parser.lineBytes();
    m_events.push_back({std::move(event), bytes});
    m_pendingBytes += bytes;
    wake();
    return !full();
}
