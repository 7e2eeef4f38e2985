#include "api/AlertStream.h"

#include "api/ApiError.h"
#include "api/Json.h"
#include "platform/Lang.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <cstring>

namespace {

const char *const refusedText = "The alert stream refused the connection.";

bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The bytes without horizontal white space (spaces, tabs and the like, not line breaks) at either end.
QByteArray trimmedHorizontal(const char *data, qsizetype size)
{
    const char *begin = data;
    const char *end = data + size;
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (begin == end || (static_cast<unsigned char>(*begin) < 0x80 && static_cast<unsigned char>(end[-1]) < 0x80))
        return QByteArray(begin, end - begin);
    // Non-ASCII at an edge: trim by character.
    const QString text = QString::fromUtf8(begin, end - begin);
    const QList<uint> codes = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codes.size();
    while (first < last && isHorizontalSpace(codes[first]))
        ++first;
    while (last > first && isHorizontalSpace(codes[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()) + first, last - first).toUtf8();
}

bool startsWith(const char *data, qsizetype size, const char *prefix, qsizetype prefixSize)
{
    return size >= prefixSize && std::memcmp(data, prefix, std::size_t(prefixSize)) == 0;
}

QString unreachableText()
{
    return L::t("Não consegui falar com o servidor. Confira a internet e tente de novo.",
                "Could not reach the server. Check your connection and try again.");
}

QString interruptedText()
{
    return L::t("A conexão com o servidor caiu. Tentando de novo.",
                "The connection to the server was lost. Trying again.");
}

QString lineTooLongText()
{
    return L::t("O servidor mandou uma linha longa demais no fluxo de alertas.",
                "The server sent an over-long line on the alert stream.");
}

} // namespace

AlertStream::AlertStream(QNetworkReply *reply, double headTimeoutSeconds, std::stop_token token)
    : m_reply(reply)
{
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
            ServerEvent event = std::move(m_events.front());
            m_events.pop_front();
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
    const QByteArray chunk = m_reply->readAll();
    consume(chunk.constData(), chunk.size());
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
    const QByteArray rest = m_reply->readAll();
    consume(rest.constData(), rest.size());
    if (m_state != State::reading)
        return;
    const auto error = m_reply->error();
    if (error == QNetworkReply::NoError) {
        // The server's last line may lack its line end; a line cut off by a failure is not a line.
        if (!m_partial.isEmpty()) {
            const QByteArray last = std::exchange(m_partial, {});
            handleLine(last.constData(), last.size());
        }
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
    m_partial.clear();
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

void AlertStream::consume(const char *data, qsizetype size)
{
    const char *p = data;
    const char *const end = data + size;
    if (m_skipLineFeed && p < end && *p == '\n')
        ++p;
    m_skipLineFeed = false;
    while (p < end && m_state == State::reading) {
        const char *eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        if (m_partial.size() + (eol - p) > maxLineBytes) {
            HKW_WARN("api") << "alert stream: line longer than" << maxLineBytes << "bytes";
            fail(std::make_exception_ptr(ApiError::transport(lineTooLongText())));
            return;
        }
        if (eol == end) {
            m_partial.append(p, eol - p);
            return;
        }
        if (m_partial.isEmpty()) {
            handleLine(p, eol - p);
        } else {
            m_partial.append(p, eol - p);
            const QByteArray line = std::exchange(m_partial, {});
            handleLine(line.constData(), line.size());
        }
        if (*eol == '\r') {
            if (eol + 1 == end)
                m_skipLineFeed = true;
            else if (eol[1] == '\n')
                ++eol;
        }
        p = eol + 1;
    }
}

void AlertStream::handleLine(const char *data, qsizetype size)
{
    if (startsWith(data, size, "event:", 6)) {
        m_eventName = trimmedHorizontal(data + 6, size - 6);
        return;
    }
    if (!startsWith(data, size, "data:", 5))
        return;
    const bool rules = m_eventName && *m_eventName == "rules";
    m_eventName.reset();
    if (rules) {
        m_events.push_back(ServerEvent::rulesChanged());
    } else {
        const QByteArray payload = trimmedHorizontal(data + 5, size - 5);
        try {
            m_events.push_back(ServerEvent::makeAlert(json::decode<Alert>(json::parse(payload))));
        } catch (const std::exception &) {
            HKW_ERROR("diagnostics") << Log::priv(QStringLiteral("undecodable alert frame"));
            return;
        }
    }
    wake();
}
