#include "sitevisits/ContentDecisions.h"

#include "platform/Lang.h"
#include "sitevisits/PageContent.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ContentDecisions {

double readInterval(bool visual, bool captured, int quietReads, bool inFrontApp)
{
    if (visual)
        return visualInterval;
    if (captured)
        return capturedInterval;
    const int steps = std::min(std::max(quietReads, 0) / 4, 3);
    const double interval = baseInterval * double(1 << steps);
    return inFrontApp ? std::min(interval, frontAppCeiling) : interval;
}

std::optional<QString> textStatus(bool someReadable, bool someUnreadable)
{
    if (someReadable && !someUnreadable)
        return L::t("Monitorando o texto acessível nas páginas e apps selecionados.",
                    "Monitoring accessible text in the selected pages and apps.");
    if (!someReadable && someUnreadable)
        return L::t("As páginas ou apps selecionados não estão expondo texto acessível.",
                    "The selected pages or apps are not exposing accessible text.");
    if (someReadable && someUnreadable)
        return L::t("Monitorando o texto disponível; algumas páginas ou apps não expõem texto acessível.",
                    "Monitoring available text; some pages or apps do not expose accessible text.");
    return std::nullopt;
}

QString waitingForPagesStatus(bool visual)
{
    return visual ? L::t("Aguardando uma página ou app visível em primeiro plano.",
                         "Waiting for a visible page or app in the foreground.")
                  : L::t("Aguardando texto acessível nas páginas ou apps selecionados.",
                         "Waiting for accessible text in the selected pages or apps.");
}

QString storageRecoveryStatus()
{
    return L::t("Aguardando a recuperação do armazenamento para registrar novas ocorrências.",
                "Waiting for storage to recover before recording new occurrences.");
}

QString pageLimitStatus()
{
    return L::t("Este monitor atingiu o limite de páginas armazenadas. Restrinja o escopo para continuar.",
                "This watcher reached its stored page limit. Narrow its scope to continue.");
}

QString noRoomStatus()
{
    return L::t("Este monitor já acompanha 50 páginas abertas. Feche uma para acompanhar outra.",
                "This watcher already tracks 50 open pages. Close one to watch another.");
}

QString pageTextBudgetStatus()
{
    return L::t("Este monitor já guarda texto demais das páginas abertas. Restrinja o escopo para continuar.",
                "This watcher already keeps too much page text. Narrow its scope to continue.");
}

QString waitingForJudgeStatus()
{
    return L::t("Aguardando o interpretador de conteúdo.", "Waiting for the content interpreter.");
}

QString retryStatus()
{
    return L::t("Não consegui avaliar o conteúdo completo; tentando novamente.",
                "Could not evaluate the whole content; retrying.");
}

QString cannotProveStatus()
{
    return L::t("Esta leitura não comprova a condição; aguardando mudança no conteúdo.",
                "This reading does not prove the condition; waiting for the content to change.");
}

QString visualStatus(bool active, std::optional<qint64> alertRepeats, double spacing, bool wholePage)
{
    if (active && alertRepeats) {
        const QString n = QString::number(std::max<qint64>(*alertRepeats, 1));
        return L::t("Conteúdo explícito na tela · até %1 aviso(s) enquanto continuar.",
                    "Explicit content on screen · up to %1 alert(s) while it stays.")
            .arg(n);
    }
    if (active) {
        const QString w = QString::number(qint64(std::trunc(spacing)));
        return L::t("Conteúdo explícito na tela · alertando a cada %1 s até você sair.",
                    "Explicit content on screen · alerting every %1 s until you leave.")
            .arg(w);
    }
    return wholePage ? L::t("Analisando a página inteira neste computador, sem enviar capturas.",
                            "Analyzing the whole page on this computer without uploading captures.")
                     : L::t("Analisando o que está na tela neste computador, sem enviar capturas.",
                            "Analyzing what is on screen on this computer without uploading captures.");
}

QString visualReason(const QSet<VisualKind> &kinds, bool offscreenOnly)
{
    static const std::pair<VisualKind, const char16_t *> labels[] = {
        {VisualKind::video, u"\U0001F3AC"},
        {VisualKind::gif, u"\U0001F39E\uFE0F"},
        {VisualKind::photo, u"\U0001F4F7"},
    };
    QStringList kept;
    for (const auto &[kind, label] : labels) {
        if (kinds.contains(kind))
            kept.append(QString::fromUtf16(label));
    }
    if (kept.isEmpty())
        return QString::fromUtf16(u"\U0001F51E");
    QString reason = kept.join(QLatin1Char(' '));
    if (offscreenOnly)
        reason += L::t(" fora da tela", " off screen");
    return reason;
}

std::optional<QString> oldestClosedPage(const std::map<QString, StoredPageState> &pageContents, const QSet<QString> &currentIDs)
{
    std::optional<QString> oldest;
    double oldestAt = 0;
    for (const auto &[pageID, stored] : pageContents) {
        if (currentIDs.contains(pageID))
            continue;
        const double at = stored.observedAt().value_or(-INFINITY);
        if (!oldest || at < oldestAt) {
            oldest = pageID;
            oldestAt = at;
        }
    }
    return oldest;
}

std::optional<QStringList> textRoom(const std::map<QString, StoredPageState> &pageContents, const QString &pageID, const QString &source,
                                    const QSet<QString> &currentIDs)
{
    struct Closed
    {
        double at;
        QString id;
        qsizetype bytes;
    };
    std::vector<Closed> closed;
    qsizetype bytes = source.toUtf8().size();
    for (const auto &[id, stored] : pageContents) {
        if (id == pageID)
            continue;
        const qsizetype size = stored.sourceBytes();
        bytes += size;
        if (!currentIDs.contains(id))
            closed.push_back({stored.observedAt().value_or(-INFINITY), id, size});
    }
    // Oldest first; among equals, the first met.
    std::stable_sort(closed.begin(), closed.end(), [](const Closed &a, const Closed &b) { return a.at < b.at; });
    QStringList evicted;
    for (const Closed &page : closed) {
        if (bytes <= pageTextBudget)
            break;
        bytes -= page.bytes;
        evicted << page.id;
    }
    if (bytes > pageTextBudget)
        return std::nullopt;
    return evicted;
}

LineVerdict judgeLines(const std::optional<LocalMatch> &rule, const QString &source,
                       const std::optional<QString> &previousSource, const std::optional<QStringList> &announced,
                       const LineIdentity::SeenLines &seen, const QString &scope, const QString &readingText,
                       bool answered)
{
    using namespace LineIdentity;
    LineVerdict verdict;
    if (!rule) {
        verdict.announced = announced;
        verdict.matched = answered;
        return verdict;
    }
    const QStringList lines = rule->termLines(source);
    if (lines.isEmpty() && !announced) {
        verdict.matched = answered;
        return verdict;
    }
    const QStringList previous = previousSource ? rule->termLines(*previousSource) : QStringList();
    QStringList known;
    if (announced) {
        known = *announced;
    } else {
        for (const QString &line : previous)
            known.append(lineDigest(line));
    }
    const QSet<QString> knownSet(known.cbegin(), known.cend());

    const QStringList gone = goneLines(previous, lines);
    const QStringList fresh = newLines(lines, knownSet, gone);
    const QStringList unseen = unseenLines(fresh, scope, seen);
    verdict.seenKeys = lineKeys(lines, scope);

    QStringList matchingItems;
    try {
        matchingItems = rule->matching(source, std::nullopt, true);
    } catch (const std::exception &) {
    }
    if (previousSource && !matchingItems.isEmpty() && !unseen.isEmpty()) {
        verdict.matched = true;
        verdict.shown = shownLine(unseen.first(), readingText, *rule);
    }

    QStringList list;
    QSet<QString> listed;
    for (const QString &digest : known) {
        if (!listed.contains(digest)) {
            listed.insert(digest);
            list.append(digest);
        }
    }
    for (const QString &line : fresh)
        list.append(lineDigest(line));
    if (list.size() > announcedLimit)
        list = list.mid(list.size() - announcedLimit);
    verdict.announced = std::move(list);
    return verdict;
}

QString lineScope(const OpenPage &page)
{
    if (page.isNotifications())
        return page.url.text();
    const QString host = QUrl(page.url.text()).host();
    return host.isEmpty() ? page.url.text() : host;
}

QString view(const OpenPage &page)
{
    if (page.isNotifications())
        return QStringLiteral("notifications:") + QUrl(page.url.text()).host();
    if (page.isAppWindow())
        return QStringLiteral("app");
    return QStringLiteral("page");
}

} // namespace ContentDecisions
