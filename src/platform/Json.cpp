#include "platform/Json.h"
#include "platform/JsonDepth.h"

#include <QRegularExpression>
#include <QTimeZone>

DecodeError::DecodeError(std::string path, std::string reason)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

DecodeError DecodeError::under(std::string_view key) const
{
    std::string path(key);
    if (!m_path.empty())
        path += (m_path.front() == '[' ? "" : ".") + m_path;
    return DecodeError(std::move(path), m_reason);
}

DecodeError DecodeError::underIndex(std::size_t index) const
{
    std::string path = "[" + std::to_string(index) + "]";
    if (!m_path.empty())
        path += (m_path.front() == '[' ? "" : ".") + m_path;
    return DecodeError(std::move(path), m_reason);
}

namespace json {

Json parse(const QByteArray &bytes)
{
    if (nestsDeeperThan(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        throw DecodeError({}, "invalid JSON: nested deeper than " + std::to_string(maxDepth) + " levels");
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception &e) {
        // Syntax errors, and numbers too large for a double ("1e999").
        throw DecodeError({}, std::string("invalid JSON: ") + e.what());
    }
}

QByteArray dump(const Json &value)
{
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (!m.hasCaptured(8)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime result(date, time, QTimeZone(offset));
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

QString formatDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

const char *typeName(const Json &value)
{
    return value.type_name();
}

void mismatch(const Json &value, const char *expected)
{
    throw DecodeError({}, std::string("expected ") + expected + ", found " + value.type_name());
}

QDateTime Codec<QDateTime>::decode(const Json &v)
{
    if (!v.is_string())
        throw DecodeError({}, "unrecognised date " + v.dump());
    const QString text = Codec<QString>::decode(v);
    if (auto d = parseDate(text))
        return *d;
    throw DecodeError({}, "unrecognised date " + text.toStdString());
}

} // namespace json
