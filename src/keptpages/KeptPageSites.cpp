#include "keptpages/KeptPageSites.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <libpsl.h>

namespace KeptPageSites {
namespace {

// The list Debian keeps current (package publicsuffix), else the one built into the library.
const psl_ctx_t *suffixes()
{
    static const psl_ctx_t *context = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return context;
}

} // namespace

std::optional<QString> origin(const QUrl &url)
{
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    QString text = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (port >= 0 && port != defaultPort)
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

std::optional<QString> site(const std::optional<QString> &host)
{
    if (!host)
        return std::nullopt;
    QString lower = host->toLower();
    while (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    if (lower.isEmpty())
        return std::nullopt;
    // An address is its own site.
    if (!QHostAddress(lower).isNull())
        return lower;
    const QByteArray ace = QUrl::toAce(lower);
    if (ace.isEmpty())
        return lower;
    const char *registrable = psl_registrable_domain(suffixes(), ace.constData());
    if (!registrable)
        return QString::fromLatin1(ace);
    return QString::fromLatin1(registrable);
}

bool sameSite(const std::optional<QString> &first, const std::optional<QString> &second)
{
    const auto one = site(first);
    return one && site(second) == one;
}

bool isLoopback(const QString &host)
{
    QString lower = host.toLower();
    if (lower.startsWith(QLatin1Char('[')) && lower.endsWith(QLatin1Char(']')))
        lower = lower.mid(1, lower.size() - 2);
    if (lower == QLatin1String("localhost") || lower.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(lower);
    return !address.isNull() && address.isLoopback();
}

QUrl pageAddress(const QString &host, const QString &typed)
{
    if (!isLoopback(host))
        return QUrl(QStringLiteral("https://") + host, QUrl::StrictMode);
    // The host as written, not inside a longer name, then its port and path as written.
    const QRegularExpression written(QStringLiteral("(?<![A-Za-z0-9.-])(https?://)?") + QRegularExpression::escape(host)
                                         + QStringLiteral("(?![A-Za-z0-9-])(:\\d{1,5})?(/[^\\s'\"“”‘’,;)]*)?"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = written.match(typed);
    QString scheme = QStringLiteral("http://");
    QString rest;
    if (match.hasMatch()) {
        if (match.captured(1).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0)
            scheme = QStringLiteral("https://");
        rest = match.captured(2) + match.captured(3);
        while (rest.endsWith(QLatin1Char('.')))
            rest.chop(1);
    }
    const QUrl url(scheme + host + rest, QUrl::StrictMode);
    return url.isValid() ? url : QUrl(scheme + host, QUrl::StrictMode);
}

QString withScheme(const QString &typed)
{
    if (typed.contains(QStringLiteral("://")))
        return typed;
    const QUrl guess(QStringLiteral("http://") + typed);
    return (guess.isValid() && isLoopback(guess.host()) ? QStringLiteral("http://") : QStringLiteral("https://")) + typed;
}

} // namespace KeptPageSites
