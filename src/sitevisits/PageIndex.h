#pragma once

#include "readers/OpenPage.h"
#include "sitevisits/SiteVisitMatching.h"

#include <QHash>
#include <QList>
#include <QStringList>

// The visible pages of one pass, indexed by every host suffix of their addresses, so that a watcher of
// a few hosts looks only at the pages of those hosts. Answers exactly what SiteVisitMatching::matches
// answers page by page; the index only skips pages that cannot match.
class PageIndex
{
public:
    // `hosts` caches the host of each address text across passes (kept small by the index).
    PageIndex(QList<OpenPage> pages, QHash<QString, QString> &hosts);

    const QList<OpenPage> &pages() const { return m_pages; }
    // Positions of the pages the request matches, ascending.
    QList<qsizetype> positions(const SiteVisitRequest &request) const;
    QList<OpenPage> matching(const SiteVisitRequest &request) const;
    // The first matching page, if any.
    const OpenPage *first(const SiteVisitRequest &request) const;
    // The addresses of the matching pages: distinct, ascending.
    QStringList addresses(const SiteVisitRequest &request) const;
    // The addresses of the pages at these positions, sorted, without repeats.
    QStringList addresses(const QList<qsizetype> &positions) const;

private:
    QList<qsizetype> candidates(const SiteVisitRequest &request) const;

    QList<OpenPage> m_pages;
    QHash<QString, QList<qsizetype>> m_bySuffix; // "a.b.c", "b.c", "c" → pages on that host or below
    QList<qsizetype> m_web;                      // every http or https page with a host
    QList<qsizetype> m_special;                  // notification pages and application windows
};
