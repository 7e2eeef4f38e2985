// Reading the one request the loopback listener answers. Kept apart from the listener so that it can be
// exercised on its own.

#include "account/LoopbackTicket.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

std::optional<QString> LoopbackTicket::acceptedTicket(const QByteArray &request)
{
    // Bytes that are not UTF-8 read as no text at all.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(request);
    if (decoder.hasError())
        text.clear();
    const qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"));
    const QString firstLine = lineEnd >= 0 ? text.left(lineEnd) : text;
    const QStringList pieces = firstLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2 || pieces[0] != QLatin1String("GET"))
        return std::nullopt;
    const QUrl url(QStringLiteral("http://127.0.0.1") + pieces[1], QUrl::StrictMode);
    if (!url.isValid() || url.path(QUrl::FullyDecoded) != QLatin1String("/pealmark/approved"))
        return std::nullopt;
    if (!url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QLatin1String("ticket"))
            continue;
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        if (form.match(value).hasMatch())
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}
