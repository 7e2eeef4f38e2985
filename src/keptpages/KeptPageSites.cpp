#include "keptpages/KeptPageSites.h"

#include <QHostAddress>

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

} // namespace KeptPageSites
