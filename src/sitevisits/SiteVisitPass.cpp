// Accepting a pass: the open pages of one pass, completed with application windows and notification
// pages and cleared of this program's own, handed to each active watcher.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "readers/BrowserObservation.h"
#include "sitevisits/PageIndex.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent>

#include <algorithm>

namespace {

QString waitingText()
{
    return QCoreApplication::translate("SiteVisitPass", "Waiting for an accessible page; the session and browser must be available.");
}

bool needsRule(const SiteVisitRequest &request)
{
    return !request.localMatch && !request.usesVisualDetection()
        && (request.observesContent() || (request.semanticRequest && request.contains));
}

} // namespace

QCoro::Task<void> SiteVisitCenter::accept(QList<OpenPage> pages, std::optional<QString> account, bool complete,
                                          std::optional<QSet<QString>> verifiedAddresses)
{
    if (account != m_account)
        co_return;
    QPointer<SiteVisitCenter> self(this);

    QList<SiteVisitRecord> contentWatchers;
    QStringList names;
    QStringList hosts;
    bool allApps = false;
    for (const SiteVisitRecord &record : std::as_const(m_records)) {
        if (!record.active || !record.request.observesContent())
            continue;
        contentWatchers.append(record);
        if (record.request.app)
            names.append(*record.request.app);
        allApps = allApps || record.request.allApps == true;
        hosts.append(record.request.hosts());
    }

    QList<OpenPage> windows;
    if (allApps || !names.isEmpty()) {
        // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
        QFuture<QList<OpenPage>> listing = QtConcurrent::run([read = appWindows, names, allApps] { return read(names, allApps); });
        windows = co_await listing;
        if (!self || account != self->m_account)
            co_return;
    }

    QSet<QString> bundles;
    QSet<QString> browsers;
    for (const OpenPage &page : std::as_const(pages)) {
        bundles.insert(page.bundleIdentifier);
        browsers.insert(page.app);
    }
    windows.removeIf([&](const OpenPage &window) { return bundles.contains(window.bundleIdentifier) || window.isPealmark(); });
    QList<OpenPage> visible = pages;
    visible.append(windows);
    if (notificationPages)
        visible.append(notificationPages(names, hosts, browsers, allApps));
    visible.removeIf([](const OpenPage &page) { return page.isPealmark(); });
    const QList<OpenPage> kept = contentWatchers.isEmpty() || !keptPages ? QList<OpenPage>() : keptPages();
    if (!pages.isEmpty())
        m_lastOpenPages = pages;
    m_lastAppWindows = windows;

    if (visible.isEmpty() && kept.isEmpty()) {
        const QString text = waitingText();
        for (const SiteVisitRecord &record : std::as_const(m_records))
            if (record.active && m_statuses.value(record.id) != text)
                setStatus(record.id, text);
        co_return;
    }

    const PageIndex index(visible, m_pageHosts);
    const bool recentPass = presenceStep(index);

    // Plain visit watchers first; each watcher is looked up again by its identifier, since what a step
    // announces may change the list.
    QList<QUuid> order;
    QList<QUuid> semantic;
    order.reserve(m_records.size());
    for (const SiteVisitRecord &record : std::as_const(m_records))
        if (record.active)
            (record.request.semanticRequest ? semantic : order).append(record.id);
    order.append(semantic);

    for (const QUuid &id : std::as_const(order)) {
        if (!self)
            co_return;
        SiteVisitRecord *record = find(id);
        if (!record || !record->active)
            continue;
        const qsizetype at = record - m_records.data();
        const SiteVisitRequest &request = record->request;
        if (requiresLocalRule && needsRule(request)) {
            setStatus(id, BrowserObservation::RuleRequired().description());
            Q_EMIT diagnostic(QStringLiteral("rule_missing"), SiteVisitRecord::idText(id), std::nullopt);
            continue;
        }
        if (request.observesContent()) {
            const SiteVisitRecord copy = *record;
            QList<OpenPage> watched = index.matching(copy.request);
            if (!copy.request.usesVisualDetection())
                for (const OpenPage &page : kept)
                    if (SiteVisitMatching::matches(copy.request, page))
                        watched.append(page);
            observeContents(copy, watched);
            continue;
        }
        if (pages.isEmpty())
            continue;
        const QList<qsizetype> shown = index.positions(request);
        const QStringList current = index.addresses(shown);
        if (!request.semanticRequest) {
            const OpenPage *match = shown.isEmpty() ? nullptr : &index.pages().at(shown.first());
            presenceOf(at, match, pages, current, complete, verifiedAddresses, recentPass);
        } else {
            const SiteVisitRecord copy = *record;
            queueReading(copy, current, complete, verifiedAddresses);
        }
    }
    if (self && self->m_account == account)
        self->m_lastPassAt = self->m_clock.now();
}

void SiteVisitCenter::markVerified(const QUuid &id)
{
    if (SiteVisitRecord *record = find(id))
        markVerified(*record);
}

void SiteVisitCenter::markVerified(SiteVisitRecord &record)
{
    const double now = m_clock.now();
    if (record.lastVerifiedAt && now - *record.lastVerifiedAt < 1.0)
        return;
    record.lastVerifiedAt = now;
}
