// Kept pages on the app model: a word of a kept page watched on this computer, the hand-over of a
// signed-in page to the server with its session, the server's verdict on it, a page that moved, and the
// prompts to sign in again when the server's sign-in of a page ends.

#include "app/KeptPagesController.h"

#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "api/HealthText.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/DeviceWatcherSync.h"
#include "app/KeptPagesService.h"
#include "app/LocalAlert.h"
#include "app/SessionController.h"
#include "keptpages/KeptPageSites.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "sitevisits/SiteVisitsService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>

namespace {

constexpr auto area = "app";
constexpr double checkEvery = 4;
constexpr double checkFor = 150;
constexpr double signInWait = 90;
const QString shortSignInKey = QStringLiteral("hkw.keptPages.shortSignInTold");
const QString keptReader = QStringLiteral("kept_page");
const QString green = QStringLiteral("#16A34A");
const QString amber = QStringLiteral("#F59E0B");

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

QString notReady()
{
    return QCoreApplication::translate("KeptPagesController", "Tollbeck is not ready.");
}

bool isKeptPageWatcher(const Monitor &monitor)
{
    const auto &http = monitor.rule.source.http;
    return http && http->reader == keptReader;
}

std::optional<QString> anchorOf(const Monitor &monitor)
{
    const auto &semantic = monitor.rule.source.semantic;
    if (!semantic || !semantic->localMatch)
        return std::nullopt;
    return semantic->localMatch->anchor();
}

bool sameWord(const std::optional<QString> &anchor, const QString &word)
{
    return anchor && anchor->compare(word, Qt::CaseInsensitive) == 0;
}

// The watchers of this computer that read pages of the kept host's site.
QList<SiteVisitsService::Record> siteContentWatchers(const SiteVisitsService &visits, const QString &host)
{
    QList<SiteVisitsService::Record> found;
    for (const SiteVisitsService::Record &record : visits.records()) {
        if (record.request.observation != QLatin1String("page_content"))
            continue;
        const QStringList hosts = record.request.hosts();
        if (std::any_of(hosts.cbegin(), hosts.cend(), [&](const QString &h) { return KeptPageSites::sameSite(h, host); }))
            found.append(record);
    }
    return found;
}

QCoro::Task<std::optional<PageGroundingOutcome>> noOutcome()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> notReadyAnswer()
{
    co_return notReady();
}

} // namespace

KeptPagesController::KeptPagesController(AppModel &app) : m_app(app)
{
    wireKeptPages();
}

Alert KeptPagesController::keptPageNotice(const QString &title, const QString &body, Level level, qint64 durationMs)
{
    Alert alert = localAlert(m_app.clock());
    alert.id = QStringLiteral("kept-page-") + newAlertIdentifier();
    alert.title = title;
    alert.body = body;
    alert.soundKey = SoundKey::softChime;
    alert.level = level;
    alert.durationMs = durationMs;
    alert.colors = QStringList{level == Level::done ? green : amber};
    return alert;
}

void KeptPagesController::wireKeptPages()
{
    QPointer<KeptPagesController> self(this);
    KeptPageCallbacks callbacks;
    callbacks.watchWord = [self](const QString &word, const QString &host) -> std::optional<QString> {
        return self ? self->watchWord(word, host) : std::optional<QString>(notReady());
    };
    callbacks.keepOnServer = [self](KeptPageRef page, QString word) {
        return self ? self->keepOnServer(std::move(page), std::move(word)) : notReadyAnswer();
    };
    callbacks.groundOnPage = [self](QString request, QString host, QStringList lines, QStringList controls) {
        return self ? self->groundOnPage(std::move(request), std::move(host), std::move(lines), std::move(controls))
                    : noOutcome();
    };
    callbacks.handedOver = [self](KeptPageRef page, QString word) {
        if (self)
            self->verifyHandOver(std::move(page), std::move(word));
    };
    callbacks.onMoved = [self](KeptPageRef page) {
        const bool hasWords = !page->terms().isEmpty();
        if (self) {
            const QString host = page->url().host();
            const QString title = host.isEmpty() ? QStringLiteral("Tollbeck") : host;
            self->m_app.intake().showPreview(hasWords
                                  ? self->keptPageNotice(title,
                                                         tr("The site asked to sign in again. Sign in in the window I opened and I keep watching."),
                                                         Level::input, 10000)
                                  : self->keptPageNotice(title,
                                                         tr("The page kept open went somewhere else; you may need to sign in again. See Connections."),
                                                         Level::warn, 10000));
        }
        if (hasWords)
            page->signInAgain();
    };
    m_app.keptPages().setCallbacks(std::move(callbacks));
}

std::optional<QString> KeptPagesController::watchWord(const QString &word, const QString &host)
{
    const SiteVisitRequest request = SiteVisitRequest::word(word, host);
    if (!request.isSupported() || !request.localMatch || !request.localMatch->anchor())
        return tr("Type the word that appears with each sale.");
    if (!m_app.siteVisits().watch(request, true)) {
        if (const auto error = m_app.siteVisits().storageError())
            return error;
        return tr("Could not save the watcher. Check that you are signed in.");
    }
    detach(m_app.session().refreshMonitors(false, false), area, "after watching a kept page's word");
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> KeptPagesController::keepOnServer(KeptPageRef page, QString word)
{
    const std::stop_token token = m_tasks.token();
    const QList<PageSessionCookie> cookies = co_await page->sessionCookies();
    const QList<PageSessionStorage> storage = co_await page->sessionStorage();
    if (token.stop_requested())
        co_return notReady();
    const QUrl url = page->url();
    const QString address = url.toString(QUrl::FullyEncoded);

    std::optional<Monitor> reused;
    for (const Monitor &monitor : m_app.session().monitors()) {
        if (isKeptPageWatcher(monitor) && monitor.rule.source.http->url == address && sameWord(anchorOf(monitor), word)) {
            reused = monitor;
            break;
        }
    }
    QString ruleId;
    if (reused) {
        ruleId = reused->rule.id;
    } else {
        const QList<SiteVisitsService::Record> local = siteContentWatchers(m_app.siteVisits(), url.host());
        std::optional<SiteVisitRequest> lender;
        for (const SiteVisitsService::Record &record : local) {
            if (record.request.localMatch && record.request.localMatch->anchor() == word) {
                lender = record.request;
                break;
            }
        }
        if (!lender && !local.isEmpty())
            lender = local.first().request;
        const std::optional<LocalMatch> match = page->pendingMatch() ? page->pendingMatch()
                                                : lender                  ? lender->localMatch
                                                                          : std::nullopt;
        const std::optional<QString> operation = page->pendingOperation() ? page->pendingOperation()
                                                 : lender                      ? lender->operation
                                                                               : std::nullopt;
        // Named first: GCC 12 mishandles temporaries made inside a co_await expression.
        const bool changes = operation == QLatin1String("value_change");
        std::optional<QString> color, soundKey, title;
        std::optional<qint64> durationMs;
        if (lender) {
            color = lender->color;
            soundKey = lender->soundKey;
            durationMs = lender->durationMs;
            title = lender->name;
        }
        const QList<ConversationTurn> conversation = page->conversation();
        std::optional<QString> failure;
        try {
            ruleId = co_await m_app.api().createKeptPageWatcher(address, word, match, changes, color, soundKey, durationMs,
                                                                 title, conversation);
        } catch (const std::exception &error) {
            failure = describeError(error);
        }
        if (failure)
            co_return failure;
        if (token.stop_requested())
            co_return notReady();
    }

    const std::optional<QString> agent = co_await page->userAgent();
    if (token.stop_requested())
        co_return notReady();
    const QList<PageSessionCookie> sent = cookies.mid(0, 300);
    const QList<PageSessionStep> steps = page->steps();
    std::optional<QString> failure;
    try {
        co_await m_app.api().savePageSession(ruleId, sent, agent, storage, steps);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (failure) {
        // A watcher made for this hand-over is of no use without the session: it goes again, and the
        // deletion is owed (across restarts) until the server confirms it.
        if (!token.stop_requested() && !reused) {
            m_app.deviceSync().oweDeletion(ruleId);
            detach(DeviceWatcherSync::settleOwedDeletion(&m_app.deviceSync(), ruleId), area, "deleting a watcher without a session");
        }
        co_return failure;
    }
    if (token.stop_requested())
        co_return notReady();
    page->setServerRuleId(ruleId);

    const QList<Monitor> listed = m_app.session().monitors();
    for (const Monitor &monitor : listed) {
        if (monitor.rule.id == ruleId || !isKeptPageWatcher(monitor) || !sameWord(anchorOf(monitor), word))
            continue;
        const QUrl other(monitor.rule.source.http->url, QUrl::StrictMode);
        if (!other.isValid() || other.host().isEmpty() || !KeptPageSites::sameSite(other.host(), url.host()))
            continue;
        const QString duplicate = monitor.rule.id;
        try {
            co_await m_app.api().deleteListener(duplicate);
        } catch (const std::exception &) {
            // Left for the user to remove; the new watcher holds the page.
        }
        if (token.stop_requested())
            co_return notReady();
    }

    if (reused && !reused->rule.active) {
        try {
            co_await m_app.api().setListenerActive(ruleId, true);
        } catch (const std::exception &error) {
            failure = describeError(error);
        }
        if (failure)
            co_return failure;
        if (token.stop_requested())
            co_return notReady();
    }
    co_await m_app.session().refreshMonitors(false, false);
    co_return std::nullopt;
}

QCoro::Task<std::optional<PageGroundingOutcome>> KeptPagesController::groundOnPage(QString request, QString host, QStringList lines,
                                                                        QStringList controls)
{
    std::optional<PageGroundingOutcome> outcome;
    try {
        const QStringList sent = controls.mid(0, 150);
        outcome = co_await m_app.api().groundPage(request, host, lines, sent);
    } catch (const std::exception &) {
        // Any failure is no outcome.
    }
    co_return outcome;
}

void KeptPagesController::verifyHandOver(KeptPageRef page, QString word)
{
    const std::optional<QString> ruleId = page->serverRuleId();
    if (!ruleId)
        return;
    const QString host = page->url().host().isEmpty() ? QStringLiteral("Tollbeck") : page->url().host();
    detach(verifyTask(*ruleId, std::move(page), host, std::move(word), m_tasks.token()), area, "hand-over check");
}

QCoro::Task<void> KeptPagesController::verifyTask(QString ruleId, KeptPageRef page, QString host, QString word, std::stop_token token)
{
    const std::optional<LocalMatch> match = page->pendingMatch();
    const std::optional<QString> operation = page->pendingOperation();
    Clock &clock = m_app.clock();
    const double deadline = clock.uptime() + checkFor;
    bool held = false;
    bool decided = false;
    const std::stop_token never;
    while (!decided && clock.uptime() < deadline) {
        co_await clock.sleep(checkEvery, never);
        if (token.stop_requested())
            co_return;
        const quint64 listings = m_app.session().monitorListings();
        co_await m_app.session().refreshMonitors(false, false);
        if (token.stop_requested())
            co_return;
        // A reload that failed (or was overtaken by a newer one) left the list as it was: no verdict on it.
        if (m_app.session().monitorListings() == listings)
            continue;
        const auto it = std::find_if(m_app.session().monitors().cbegin(), m_app.session().monitors().cend(),
                                     [&](const Monitor &m) { return m.rule.id == ruleId; });
        if (it == m_app.session().monitors().cend()) {
            decided = true;
        } else if (it->health == QLatin1String("healthy")) {
            held = decided = true;
        } else if (it->health == QLatin1String("degraded") && HealthText::serverCannotHold(it->healthMessage)) {
            decided = true;
        }
    }
    page->clearPendingMatch();
    // Only the watchers of this word on the site: others of the same site watch other things.
    QList<SiteVisitsService::Record> local;
    for (const SiteVisitsService::Record &record : siteContentWatchers(m_app.siteVisits(), page->url().host()))
        if (record.request.localMatch && sameWord(record.request.localMatch->anchor(), word))
            local.append(record);

    if (held) {
        for (const SiteVisitsService::Record &record : std::as_const(local))
            m_app.deviceSync().removeSiteVisit(record.id);
        page->handOverChecked(true, {});
        m_app.intake().showPreview(keptPageNotice(
            host,
            tr("Done: the server watches %1 around the clock. You can close everything, even turn the computer off; alerts here and on your phone.").arg(quoted(word)),
            Level::done, 9000));
        co_await m_app.session().refreshMonitors(false, false);
        co_return;
    }

    try {
        co_await m_app.api().deleteListener(ruleId);
    } catch (const std::exception &) {
        // The watching comes back here all the same.
    }
    if (token.stop_requested())
        co_return;
    QStringList words{word};
    if (!local.isEmpty()) {
        const SiteVisitsService::Record &first = local.first();
        SiteVisitRequest request = first.request;
        if (match)
            request.localMatch = match;
        if (operation)
            request.operation = operation;
        if (!(request == first.request))
            m_app.siteVisits().update(first.id, request);
        if (request.localMatch)
            words.append(request.localMatch->words());
    } else {
        m_app.siteVisits().watch(SiteVisitRequest::word(word, host), false);
    }
    words.removeDuplicates();
    page->handOverChecked(false, words);
    m_app.intake().showPreview(keptPageNotice(
        host,
        tr("This site only opens on this computer, so this computer watches %1 (keep it on). Alerts here and on your phone.").arg(quoted(word)),
        Level::done, 10000));
    co_await m_app.session().refreshMonitors(false, false);
}

void KeptPagesController::askForSignIn(const QList<Monitor> &monitors)
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const Monitor &monitor : monitors) {
        const QString &id = monitor.rule.id;
        if (monitor.rule.active && monitor.health == QLatin1String("degraded")) {
            const bool kept = isKeptPageWatcher(monitor);
            const QUrl address = kept ? QUrl(monitor.rule.source.http->url, QUrl::StrictMode) : QUrl();
            if (kept) {
                if (const std::optional<qint64> minutes = HealthText::signInEnded(monitor.healthMessage)) {
                    QStringList told = defaults.value(shortSignInKey).toStringList();
                    if (!told.contains(id)) {
                        told.append(id);
                        defaults.setValue(shortSignInKey, told);
                        const QString site = address.isValid() && !address.host().isEmpty() ? address.host() : monitor.rule.name;
                        const QString n = QString::number(*minutes);
                        m_app.intake().showPreview(keptPageNotice(
                            monitor.rule.name,
                            tr("%1 ends the sign-in after ~%2 min, so its site cannot be watched around the clock. On Android, allow Tollbeck notification access: the bank's app alerts at once. To watch the site now, use Sign in again… on the watcher.").arg(site, n),
                            Level::warn, 14000));
                    }
                }
            }
            const bool needsSignIn =
                kept && monitor.healthMessage
                && (*monitor.healthMessage
                        == QLatin1String("The page opened somewhere else, probably its sign-in. Sign in again from Tollbeck on the Mac.")
                    || *monitor.healthMessage
                           == QLatin1String("This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in."));
            if (needsSignIn) {
                const double now = m_app.clock().now();
                const double since = m_signInNeededSince.value(id, now);
                m_signInNeededSince.insert(id, since);
                const std::optional<QString> anchor = anchorOf(monitor);
                if (now - since < signInWait || m_signInAsked.contains(id) || !address.isValid() || !anchor)
                    continue;
                m_signInAsked.insert(id);
                const QString host = address.host().isEmpty() ? monitor.rule.source.http->url : address.host();
                m_app.intake().showPreview(keptPageNotice(
                    monitor.rule.name,
                    tr("The sign-in the server used on %1 expired. Sign in again in the window I opened; it closes by itself and I keep watching.").arg(host),
                    Level::input, 10000));
                m_app.keptPages().show(address, *anchor, std::nullopt, {});
                continue;
            }
        }
        m_signInAsked.remove(id);
        m_signInNeededSince.remove(id);
    }
}
