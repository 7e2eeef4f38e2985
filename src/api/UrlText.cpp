#include "api/UrlText.h"

#include <QByteArray>

namespace {

bool isAlpha(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHex(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Unreserved, reserved and "%" (checked separately): every character an address may hold.
bool isAddressCharacter(QChar c)
{
    if (isAlpha(c) || isDigit(c))
        return true;
    static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return allowed.contains(c);
}

bool escapesAreWhole(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%'))
            continue;
        if (i + 2 >= text.size() || !isHex(text.at(i + 1)) || !isHex(text.at(i + 2)))
            return false;
    }
    return true;
}

} // namespace

std::optional<UrlText> UrlText::parse(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (!isAddressCharacter(c))
            return std::nullopt;
    }
    if (!escapesAreWhole(text))
        return std::nullopt;

    UrlText url;
    QString rest = text;

    // Fragment, then query, from the right of the first "#" and "?".
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        url.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        url.query = rest.mid(mark + 1);
        rest.truncate(mark);
    }

    // A scheme: a letter, then letters, digits, "+", "-", ".", up to the first ":" before any "/".
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (colon > 0 && (slash < 0 || colon < slash) && isAlpha(rest.at(0))) {
        bool schemeChars = true;
        for (qsizetype i = 1; i < colon; ++i) {
            const QChar c = rest.at(i);
            if (!(isAlpha(c) || isDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
                schemeChars = false;
        }
        if (schemeChars) {
            url.scheme = rest.left(colon);
            rest = rest.mid(colon + 1);
        }
    }

    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
        qsizetype end = rest.indexOf(QLatin1Char('/'));
        if (end < 0)
            end = rest.size();
        QString authority = rest.left(end);
        url.path = rest.mid(end);

        if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
            const QString userInfo = authority.left(at);
            authority = authority.mid(at + 1);
            const qsizetype split = userInfo.indexOf(QLatin1Char(':'));
            url.user = split >= 0 ? userInfo.left(split) : userInfo;
            if (split >= 0)
                url.password = userInfo.mid(split + 1);
        }

        QString host;
        QString port;
        bool hasPort = false;
        if (authority.startsWith(QLatin1Char('['))) {
            const qsizetype close = authority.indexOf(QLatin1Char(']'));
            if (close < 0)
                return std::nullopt;
            host = authority.mid(1, close - 1);
            const QString after = authority.mid(close + 1);
            if (!after.isEmpty()) {
                if (!after.startsWith(QLatin1Char(':')))
                    return std::nullopt;
                hasPort = true;
                port = after.mid(1);
            }
        } else {
            if (authority.contains(QLatin1Char('[')) || authority.contains(QLatin1Char(']')))
                return std::nullopt;
            const qsizetype portColon = authority.indexOf(QLatin1Char(':'));
            host = portColon >= 0 ? authority.left(portColon) : authority;
            if (portColon >= 0) {
                hasPort = true;
                port = authority.mid(portColon + 1);
            }
        }
        if (hasPort) {
            for (const QChar c : port) {
                if (!isDigit(c))
                    return std::nullopt;
            }
            if (!port.isEmpty())
                url.port = port;
        }
        if (!host.isEmpty())
            url.host = host;
    } else {
        url.path = rest;
    }
    if (url.path.contains(QLatin1Char('[')) || url.path.contains(QLatin1Char(']')))
        return std::nullopt;
    return url;
}

QString UrlText::decodedPath() const
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8()));
}

std::optional<int> UrlText::portNumber() const
{
    if (!port)
        return std::nullopt;
    bool ok = false;
    const int value = port->toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isUuidText(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text.at(i) != QLatin1Char('-') : !isHex(text.at(i)))
            return false;
    }
    return true;
}
