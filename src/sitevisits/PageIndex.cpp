#include "sitevisits/PageIndex.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr qsizetype hostCacheLimit = 4096;

bool isWeb(const OpenPage &page)
{
    const QString scheme = page.url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

} // namespace

PageIndex::PageIndex(QList<OpenPage> pages, QHash<QString, QString> &hosts)
    : m_pages(std::move(pages))
{
    if (hosts.size() > hostCacheLimit)
        hosts.clear();
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const OpenPage &page = m_pages.at(i);
        if (page.isNotifications() || page.isAppWindow()) {
            m_special.append(i);
            continue;
        }
        if (!isWeb(page))
            continue;
        auto cached = hosts.constFind(page.url.text());
        if (cached == hosts.constEnd())
            cached = hosts.insert(page.url.text(), QUrl(page.url.text()).host().toLower());
        const QString &host = *cached;
        if (host.isEmpty())
            continue;
        m_web.append(i);
        qsizetype from = 0;
        while (true) {
            QList<qsizetype> &list = m_bySuffix[host.mid(from)];
            if (list.isEmpty() || list.last() != i)
                list.append(i);
            const qsizetype dot = host.indexOf(QLatin1Char('.'), from);
            if (dot < 0)
                break;
            from = dot + 1;
        }
    }
}

QList<qsizetype> PageIndex::candidates(const SiteVisitRequest &request) const
{
    const QStringList hosts = request.hosts();
    QList<qsizetype> out = m_special;
    if (hosts.isEmpty()) {
        out.append(m_web);
    } else {
        for (const QString &host : hosts)
            out.append(m_bySuffix.value(host));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QList<qsizetype> PageIndex::positions(const SiteVisitRequest &request) const
{
    QList<qsizetype> out = candidates(request);
    out.removeIf([&](qsizetype i) { return !SiteVisitMatching::matches(request, m_pages.at(i)); });
    return out;
}

QList<OpenPage> PageIndex::matching(const SiteVisitRequest &request) const
{
    QList<OpenPage> out;
    for (qsizetype i : positions(request))
        out.append(m_pages.at(i));
    return out;
}

const OpenPage *PageIndex::first(const SiteVisitRequest &request) const
{
    for (qsizetype i : candidates(request))
        if (SiteVisitMatching::matches(request, m_pages.at(i)))
            return &m_pages.at(i);
    return nullptr;
}

QStringList PageIndex::addresses(const SiteVisitRequest &request) const
{
    return addresses(positions(request));
}

QStringList PageIndex::addresses(const QList<qsizetype> &positions) const
{
    QStringList out;
    out.reserve(positions.size());
    for (qsizetype i : positions)
        out.append(m_pages.at(i).url.text());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
