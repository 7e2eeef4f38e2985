#include "sitevisits/SiteVisitMatching.h"

#include "platform/Text.h"

#include <QUrl>

namespace SiteVisitMatching {

QString folded(const QString &text)
{
    const QString f = Text::fold(text);
    QString out;
    out.reserve(f.size());
    for (qsizetype i = 0; i < f.size();) {
        const qsizetype start = i;
        const QChar c = f.at(i++);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i < f.size() && f.at(i).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, f.at(i++));
        if (QChar::isLetterOrNumber(code))
            out += QStringView(f).mid(start, i - start);
    }
    return out;
}

namespace {

bool onHost(const QString &host, const QStringList &hosts)
{
    for (const QString &wanted : hosts) {
        if (host == wanted || host.endsWith(QLatin1Char('.') + wanted))
            return true;
    }
    return false;
}

QString stem(const QString &term)
{
    if (term.endsWith(QLatin1String("es")))
        return term.chopped(2);
    if (term.endsWith(QLatin1Char('s')))
        return term.chopped(1);
    return term;
}

// The folded form of `name` or else of `identifier` contains the folded word.
bool names(const QString &name, const QString &identifier, const QString &word)
{
    const QString wanted = folded(word);
    return folded(name).contains(wanted) || folded(identifier).contains(wanted);
}

} // namespace

bool matches(const SiteVisitRequest &request, const Url &address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const QString host = QUrl(address.text()).host().toLower();
    if (host.isEmpty())
        return false;
    const QStringList hosts = request.hosts();
    if (!hosts.isEmpty() && !onHost(host, hosts))
        return false;
    if (request.semanticRequest)
        return true;
    const QStringList terms = request.terms();
    if (terms.isEmpty())
        return true;
    QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(address.text().toUtf8()));
    if (decoded.contains(QChar::ReplacementCharacter) && !address.text().contains(QChar::ReplacementCharacter))
        decoded = address.text();
    const QString haystack = folded(decoded.replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const QString &term : terms) {
        const QString wanted = folded(term);
        if (wanted.isEmpty())
            continue;
        if (haystack.contains(wanted))
            return true;
        const QString shorter = stem(wanted);
        if (Text::length(shorter) >= 4 && haystack.contains(shorter))
            return true;
    }
    return false;
}

bool matches(const SiteVisitRequest &request, const OpenPage &page)
{
    if (page.isPealmark())
        return false;
    const bool content = request.observesContent();
    const QUrl url(page.url.text());
    if (page.isNotifications()) {
        if (!content)
            return false;
        const QString path = url.path();
        const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (components.isEmpty())
            return false;
        const QString key = components.last();
        const QString place = url.host();
        if (request.allApps == true)
            return place == QLatin1String("all");
        if (place == QLatin1String("app"))
            return request.app && folded(*request.app) == key;
        if (place == QLatin1String("site"))
            return request.hosts().contains(key);
        return false;
    }
    if (page.isAppWindow()) {
        if (!content)
            return false;
        if (request.allApps == true)
            return true;
        if (!request.app || request.app->isEmpty())
            return false;
        return names(page.app, page.bundleIdentifier, *request.app);
    }
    if (content && request.hosts().isEmpty() && request.allSites != true)
        return false;
    if (!matches(request, page.url))
        return false;
    if (!request.browser || request.browser->isEmpty() || page.isKept())
        return true;
    return names(page.app, page.bundleIdentifier, *request.browser);
}

bool couldShowIn(const SiteVisitRequest &request, const QString &browser)
{
    const bool content = request.observesContent();
    if (content && request.app && !request.app->isEmpty() && names(browser, QString(), *request.app))
        return true;
    const bool pages = !content || !request.hosts().isEmpty() || request.allSites == true;
    return pages && (!request.browser || request.browser->isEmpty() || names(browser, QString(), *request.browser));
}

} // namespace SiteVisitMatching
