#pragma once

#include "companions/XObserversService.h"
#include "companions/XPostProbing.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

class Clock;

// Keeps one polling loop per X reply-count watcher of the account: each reads its post's reply count
// through a probe of its own, hands the reading (or why it failed) to the report, and waits the
// watcher's interval, or backs off (doubling, at most 900 s) after failures and refused reports.
// Main thread only.
class XObserverCoordinator final : public QObject, public XObserversService
{
    Q_OBJECT
public:
    using MakeProbe = std::function<std::shared_ptr<XPostProbing>()>;

    // Without a factory every observation gets an XEmbedProbe.
    explicit XObserverCoordinator(MakeProbe makeProbe = {}, Clock *clock = nullptr, QObject *parent = nullptr);
    ~XObserverCoordinator() override;

    void reconcile(const QList<Monitor> &monitors, Report report) override;
    void stop() override;
    // Starts observing one rule at once, when it is eligible and not observed unchanged already.
    void begin(const Monitor::Rule &rule, Report report);

    // The rules observed now, by id.
    QHash<QString, XObserverRule> observed() const;
    bool hasReport() const { return bool(m_report); }

    static constexpr double maxBackOff = 900;
    // The wait after `failures` consecutive failures (1 to 4) at an interval of `interval` seconds.
    static double backOff(double interval, int failures);

private:
    struct Observation
    {
        XObserverRule rule;
        std::shared_ptr<XPostProbing> probe;
        std::stop_source stop;
    };

    void start(const XObserverRule &rule);
    void stop(const QString &id);
    bool current(const XObserverRule &rule, const std::stop_token &token) const;
    static QCoro::Task<void> run(QPointer<XObserverCoordinator> self, XObserverRule rule, std::weak_ptr<XPostProbing> probe,
                                 std::stop_token token);

    MakeProbe m_makeProbe;
    Clock &m_clock;
    QHash<QString, Observation> m_observations;
    Report m_report;
};
