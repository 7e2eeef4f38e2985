#include "api/EventStreamParser.h"

#include "platform/Json.h"
#include "platform/Log.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstring>

namespace {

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

} // namespace

EventStreamParser::EventStreamParser(Sink sink)
    : m_sink(std::move(sink))
{
}

EventStreamParser::Status EventStreamParser::feed(const char *data, qsizetype size)
{
    if (m_status == Status::stopped)
        m_status = Status::reading;
    m_consumed = 0;
    if (m_status != Status::reading)
        return m_status;
    const char *p = data;
    const char *const end = data + size;
    if (m_skipLineFeed && p < end) {
        if (*p == '\n')
            ++p;
        m_skipLineFeed = false;
    }
    while (p < end && m_status == Status::reading) {
        const char *eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        if (m_partial.size() + (eol - p) > maxLineBytes) {
            HKW_WARN("api") << "alert stream: line longer than" << maxLineBytes << "bytes";
            m_partial.clear();
            m_status = Status::lineTooLong;
            break;
        }
        if (eol == end) {
            m_partial.append(p, eol - p);
            p = end;
            break;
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
    if (m_status != Status::lineTooLong)
        m_consumed = p - data;
    return m_status;
}

void EventStreamParser::handleLine(const char *data, qsizetype size)
{
    m_lineBytes = size;
    if (startsWith(data, size, "event:", 6)) {
        m_eventName = trimmedHorizontal(data + 6, size - 6);
        return;
    }
    if (!startsWith(data, size, "data:", 5))
        return;
    const bool rules = m_eventName && *m_eventName == "rules";
    m_eventName.reset();
    if (rules) {
        deliver(ServerEvent::rulesChanged());
        return;
    }
    std::optional<Alert> alert;
    try {
        alert = json::decode<Alert>(json::parse(trimmedHorizontal(data + 5, size - 5)));
    } catch (const std::exception &) {
        diag(QStringLiteral("undecodable alert frame"));
        return;
    }
    deliver(ServerEvent::makeAlert(std::move(*alert)));
}

void EventStreamParser::deliver(ServerEvent event)
{
    if (!m_sink(std::move(event)))
        m_status = Status::stopped;
}
