#pragma once

#include "api/Alert.h"
#include "api/AlertHistoryItem.h"
#include "api/Monitor.h"
#include "platform/Tasks.h"
#include "sitevisits/MoneyEcho.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

class AppModel;
class SeenEventStore;
struct SiteVisitOccurrence;

// What happens to an alert once it reaches the program: the delivery decision for the server's alerts,
// the receipts of the stages each alert passes, the alerts raised on this computer (previews,
// announcements, private conversations, matches of this computer's watchers), money told twice, and the
// account's saved alerts as the history pane shows them.
class AlertIntake : public QObject
{
    Q_OBJECT
public:
    explicit AlertIntake(AppModel &app);
    ~AlertIntake() override;

    // The source glyph of a server watcher: a symbol shown before the alert's capsule text, and the
    // lower-case source names that make it redundant when the capsule text begins with one of them.
    struct AlertGlyph
    {
        QString symbol;
        QSet<QString> names;
        bool operator==(const AlertGlyph &) const = default;
    };
    static AlertGlyph glyph(const Monitor::Rule &rule);
    // The place under which money amounts of a watcher are compared, if any.
    static std::optional<QString> moneyPlace(const Monitor::Rule &rule);

    // ---- the alert stream ----
    // One alert from the stream. What happens to it is the delivery decision's.
    void receive(const Alert &alert);

    // An alert raised on this computer (previews, announcements, private conversations, watchers of this
    // computer): queued on the band with the current look, without the server checks and receipts.
    void showPreview(const Alert &alert);
    // Announces a watcher just created.
    void announceCreated(const QString &text, const std::optional<QString> &color, std::optional<double> volume);
    // A match of one of this computer's watchers becomes an alert.
    void siteVisitOccurred(const SiteVisitOccurrence &occurrence);

    // ---- the history ----
    const QList<AlertHistoryItem> &alertHistory() const { return m_alertHistory; }
    const std::optional<QString> &historyStatus() const { return m_historyStatus; }
    bool isLoadingHistory() const { return m_isLoadingHistory; }
    quint64 historyGeneration() const { return m_historyGeneration; }
    // Reloads the account's saved alerts; never fails (a failure leaves historyStatus). A stopped token
    // applies nothing but still ends the loading flag of the newest load.
    QCoro::Task<void> refreshHistory(std::stop_token token = {});
    // Forgets the history of an account that signed out.
    void clearHistory();

    // Receipt uploads running now.
    int telemetryInFlight() const { return m_telemetryInFlight; }
    const MoneyEcho &moneyEcho() const { return m_moneyEcho; }
    // The identifiers of the alerts already received, per account: where the stream resumes.
    SeenEventStore &seenEvents() { return *m_seen; }

Q_SIGNALS:
    // An alert reached the model from the stream (after the stream's generation check).
    void alertReceived(const Alert &alert);
    // The receipt uploads running.
    void telemetryInFlightChanged();
    void historyChanged(); // alertHistory, historyStatus, isLoadingHistory

private:
    // Private-conversation watchers raise their alerts and activation tests here.
    void wireLocalAlerts();
    void reportTelemetry(const Alert &alert, const QString &stage);
    void setTelemetryInFlight(int value);
    QCoro::Task<void> uploadReceipt(QString alertId, QString stage, qint64 elapsedMs, std::stop_token session);

    AppModel &m_app;
    std::unique_ptr<SeenEventStore> m_seen;
    MoneyEcho m_moneyEcho;
    QList<AlertHistoryItem> m_alertHistory;
    std::optional<QString> m_historyStatus;
    bool m_isLoadingHistory = false;
    quint64 m_historyGeneration = 0;
    int m_telemetryInFlight = 0;
    // Tasks side by side: those stopped when the intake goes, and those stopped also when the session
    // ends.
    TaskScope m_tasks;
    TaskScope m_sessionTasks;
};
