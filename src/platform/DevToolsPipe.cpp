#include "platform/DevToolsPipe.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

void makeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Messages larger than this (a page's whole text is far smaller) mean the stream is broken.
constexpr qsizetype maxMessage = 256 * 1024 * 1024;

} // namespace

DevToolsPipe::DevToolsPipe(int readFd, int writeFd, QObject *parent)
    : DevToolsTransport(parent), m_readFd(readFd), m_writeFd(writeFd)
{
    makeNonBlocking(m_readFd);
    makeNonBlocking(m_writeFd);
    m_reader = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_reader, &QSocketNotifier::activated, this, &DevToolsPipe::readReady);
    m_writer = new QSocketNotifier(m_writeFd, QSocketNotifier::Write, this);
    m_writer->setEnabled(false);
    connect(m_writer, &QSocketNotifier::activated, this, &DevToolsPipe::writeReady);
}

DevToolsPipe::~DevToolsPipe()
{
    if (m_readFd >= 0) {
        m_reader->setEnabled(false);
        m_writer->setEnabled(false);
        ::close(m_readFd);
        ::close(m_writeFd);
    }
}

void DevToolsPipe::send(const QByteArray &message)
{
    if (!isOpen())
        return;
    m_out += message;
    m_out += '\0';
    writeReady();
}

void DevToolsPipe::writeReady()
{
    while (!m_out.isEmpty() && isOpen()) {
        const ssize_t n = ::write(m_writeFd, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            m_out.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            shut();
            return;
        }
    }
    if (isOpen())
        m_writer->setEnabled(!m_out.isEmpty());
}

void DevToolsPipe::readReady()
{
    char buffer[65536];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0) {
            m_in.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Nothing more for now, or the browser went away (end of stream or an error).
            ended = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
    }
    // Take the whole messages out before handing any on: a receiver may close the pipe.
    QList<QByteArray> messages;
    qsizetype start = 0;
    for (qsizetype end = m_in.indexOf('\0'); end >= 0; end = m_in.indexOf('\0', start)) {
        messages.append(m_in.mid(start, end - start));
        start = end + 1;
    }
    m_in.remove(0, start);
    const bool broken = m_in.size() > maxMessage;
    QPointer<DevToolsPipe> self(this);
    for (const QByteArray &message : messages) {
        emit messageReceived(message);
        if (!self || !isOpen())
            return;
    }
    if (broken || ended)
        shut();
}

void DevToolsPipe::close()
{
    shut();
}

void DevToolsPipe::shut()
{
    if (!isOpen())
        return;
    m_reader->setEnabled(false);
    m_writer->setEnabled(false);
    ::close(m_readFd);
    ::close(m_writeFd);
    m_readFd = m_writeFd = -1;
    m_out.clear();
    emit closed();
}
