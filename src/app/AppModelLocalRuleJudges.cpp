// What the engine of this computer's watchers asks of the model: the judges that apply a watcher's local
// rule to what was read, the pages it reads besides the open applications, and where its matches go.
// The judges work on this computer only, one judgement at a time on a worker of their own.

#include "app/AppModel.h"

#include "api/ApiError.h"
#include "api/LocalMatch.h"
#include "app/AlertIntake.h"
#include "app/KeptPagesService.h"
#include "app/SiteVisitsService.h"
#include "readers/BrowserObservation.h"
#include "readers/NotificationBanners.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace {

const QString foreignIdentity = QStringLiteral("A avaliação devolveu um identificador que não pertence à leitura.");

QThreadPool &judgeWorker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("LocalRuleJudges"));
        return p;
    }();
    return *pool;
}

using Judgement = std::variant<QStringList, std::exception_ptr>;

// One judgement on the judges' worker, started at once; what it gave or threw.
template<typename Work>
QFuture<Judgement> onWorker(Work work)
{
    return QtConcurrent::run(&judgeWorker(), [work]() -> Judgement {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The judgement's result, or its failure, back on the caller's thread.
QCoro::Task<QStringList> judged(QFuture<Judgement> judgement)
{
    const Judgement outcome = co_await judgement;
    if (const auto *failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    co_return std::get<QStringList>(outcome);
}

QCoro::Task<QStringList> failed(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return {};
}

QStringList matchingAddresses(const SiteVisitRequest &request, const QStringList &current,
                              const std::optional<QStringList> &previous)
{
    if (!request.contains && !request.localMatch)
        return current;
    const QString document = BrowserObservation::source(current);
    const std::optional<QString> before = previous ? std::optional<QString>(BrowserObservation::source(*previous)) : std::nullopt;
    if (!request.localMatch)
        throw BrowserObservation::RuleRequired();
    const QStringList ids = request.localMatch->matching(document, before, true);
    const std::optional<QStringList> addresses = BrowserObservation::addresses(ids, current);
    if (!addresses)
        throw ApiError::transport(foreignIdentity);
    return *addresses;
}

} // namespace

// Not coroutines themselves: the work is made from the arguments before anything waits.
QCoro::Task<QStringList> AppModel::judgeAddresses(QPointer<AppModel> model, SiteVisitRequest request, QStringList current,
                                                  std::optional<QStringList> previous)
{
    if (!model)
        return failed(std::make_exception_ptr(CancelledError()));
    return judged(onWorker([request, current, previous] { return matchingAddresses(request, current, previous); }));
}

QCoro::Task<QStringList> AppModel::judgeContent(QPointer<AppModel> model, SiteVisitRequest request, QString current,
                                                std::optional<QString> previous)
{
    if (!model)
        return failed(std::make_exception_ptr(CancelledError()));
    if (!request.localMatch)
        return failed(std::make_exception_ptr(BrowserObservation::RuleRequired()));
    const LocalMatch rule = *request.localMatch;
    return judged(onWorker([rule, current, previous] { return rule.matching(current, previous, false); }));
}

void AppModel::wireSiteVisits()
{
    QPointer<AppModel> self(this);
    m_siteVisits->setRequiresLocalRule(true);
    m_siteVisits->setOnDiagnostic([self](const QString &code, const std::optional<QString> &monitorID, std::optional<qint64> count) {
        if (self)
            self->m_diagnostics->record(code, monitorID, count);
    });
    m_siteVisits->setOnActivationTest([self](const SiteVisitRequest &request) {
        if (self)
            self->intake().announceCreated(request.title(), request.color, request.volume);
    });
    m_siteVisits->setOnVisit([self](const SiteVisitOccurrence &occurrence) {
        if (self)
            self->intake().siteVisitOccurred(occurrence);
    });
    m_siteVisits->setJudges(
        [self](SiteVisitRequest request, QStringList current, std::optional<QStringList> previous) {
            return judgeAddresses(self, std::move(request), std::move(current), std::move(previous));
        },
        [self](SiteVisitRequest request, QString current, std::optional<QString> previous) {
            return judgeContent(self, std::move(request), std::move(current), std::move(previous));
        });
    KeptPagesService *kept = m_keptPages.get();
    m_siteVisits->setPageSources(
        [](const QStringList &apps, const QStringList &hosts, const QSet<QString> &browsers, bool allApps) {
            return NotificationBanners::shared().pages(apps, hosts, browsers, allApps);
        },
        [kept] { return kept->openPages(); });
}
