#include "companions/XObserverCoordinator.h"

#include "companions/XEmbedProbe.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"

#include <QPointer>

#include <algorithm>

namespace {

XObserverFailure reasonOf(XEmbedProbeError::Kind kind)
{
    switch (kind) {
    case XEmbedProbeError::Kind::timedOut:
        return XObserverFailure::timedOut;
    case XEmbedProbeError::Kind::loadFailed:
        return XObserverFailure::loadFailed;
    case XEmbedProbeError::Kind::dataUnavailable:
        return XObserverFailure::dataUnavailable;
    case XEmbedProbeError::Kind::webContentTerminated:
        return XObserverFailure::webContentTerminated;
    case XEmbedProbeError::Kind::busy: // a read already pending counts as an answer the probe rejects
    case XEmbedProbeError::Kind::invalidResponse:
        break;
    }
    return XObserverFailure::invalidResponse;
}

} // namespace

XObserverCoordinator::XObserverCoordinator(MakeProbe makeProbe, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_makeProbe(std::move(makeProbe))
    , m_clock(clock ? *clock : Clock::system())
{
    if (!m_makeProbe)
        m_makeProbe = [] { return std::make_shared<XEmbedProbe>(); };
}

XObserverCoordinator::~XObserverCoordinator()
{
    stop();
}

double XObserverCoordinator::backOff(double interval, int failures)
{
    const int doublings = std::clamp(failures, 1, 4) - 1;
    return std::min(interval * double(1 << doublings), maxBackOff);
}

QHash<QString, XObserverRule> XObserverCoordinator::observed() const
{
    QHash<QString, XObserverRule> rules;
    for (auto it = m_observations.cbegin(); it != m_observations.cend(); ++it)
        rules.insert(it.key(), it->rule);
    return rules;
}

void XObserverCoordinator::reconcile(const QList<Monitor> &monitors, Report report)
{
    m_report = std::move(report);
    // A list that names a rule twice: the later entry wins.
    QHash<QString, XObserverRule> wanted;
    for (const Monitor &monitor : monitors) {
        if (std::optional<XObserverRule> rule = XObserverRule::from(monitor.rule))
            wanted.insert(rule->id, *rule);
    }
    const QStringList running = m_observations.keys();
    for (const QString &id : running) {
        if (!wanted.contains(id))
            stop(id);
    }
    for (const XObserverRule &rule : std::as_const(wanted)) {
        const auto it = m_observations.constFind(rule.id);
        if (it != m_observations.cend() && it->rule == rule)
            continue;
        stop(rule.id);
        start(rule);
    }
}

void XObserverCoordinator::begin(const Monitor::Rule &monitorRule, Report report)
{
    const std::optional<XObserverRule> rule = XObserverRule::from(monitorRule);
    if (!rule)
        return;
    m_report = std::move(report);
    const auto it = m_observations.constFind(rule->id);
    if (it != m_observations.cend() && it->rule == *rule)
        return;
    stop(rule->id);
    start(*rule);
}

void XObserverCoordinator::stop()
{
    const QStringList ids = m_observations.keys();
    for (const QString &id : ids)
        stop(id);
    m_report = nullptr;
}

void XObserverCoordinator::stop(const QString &id)
{
    const auto it = m_observations.find(id);
    if (it == m_observations.end())
        return;
    Observation observation = std::move(*it);
    m_observations.erase(it);
    observation.stop.request_stop();
    observation.probe->cancel();
}

void XObserverCoordinator::start(const XObserverRule &rule)
{
    Observation observation{rule, m_makeProbe(), std::stop_source()};
    const std::weak_ptr<XPostProbing> probe = observation.probe;
    const std::stop_token token = observation.stop.get_token();
    // Stored before the loop runs: its first read starts at once and finds itself current.
    m_observations.insert(rule.id, std::move(observation));
    detach(run(QPointer<XObserverCoordinator>(this), rule, probe, token), "companions", "observing an X post");
}

bool XObserverCoordinator::current(const XObserverRule &rule, const std::stop_token &token) const
{
    if (token.stop_requested())
        return false;
    const auto it = m_observations.constFind(rule.id);
    return it != m_observations.cend() && it->rule == rule;
}

QCoro::Task<void> XObserverCoordinator::run(QPointer<XObserverCoordinator> self, XObserverRule rule,
                                            std::weak_ptr<XPostProbing> weakProbe, std::stop_token token)
{
    if (!self)
        co_return;
    Clock *clock = &self->m_clock;
    int failures = 0;
    for (;;) {
        if (!self || !self->current(rule, token))
            co_return;
        std::shared_ptr<XPostProbing> probe = weakProbe.lock();
        if (!probe)
            co_return;
        std::optional<qint64> count;
        XObserverFailure reason = XObserverFailure::loadFailed;
        try {
            count = co_await probe->replyCount(rule.postId);
        } catch (const XProbeCancelled &) {
            co_return;
        } catch (const XEmbedProbeError &error) {
            reason = reasonOf(error.kind());
        } catch (const std::exception &) {
            reason = XObserverFailure::loadFailed;
        }
        probe.reset();
        if (!self || !self->current(rule, token))
            co_return;

        // The callback stored now; a later reconcile may replace it while this report is on its way.
        const Report report = self->m_report;
        bool delivered = false;
        if (report) {
            try {
                const XObserverResult result = count ? XObserverResult::reading(rule, *count) : XObserverResult::failed(rule, reason);
                delivered = co_await report(result);
            } catch (const std::exception &) {
                delivered = false;
            }
        }
        double wait = rule.intervalSeconds;
        if (count && delivered) {
            failures = 0;
        } else {
            failures = std::min(failures + 1, 4);
            wait = backOff(rule.intervalSeconds, failures);
        }
        const bool slept = co_await clock->sleep(wait, token);
        if (!slept)
            co_return;
    }
}
