#pragma once

#include "api/Plans.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

class ApiClient;
class Clock;

// The account section of the app model: the plan and its usage, the plans sheet flag, the short-lived
// account message, and the account-wide actions (billing page, data export, account deletion). The
// model owns one and reaches its own state only through the hooks it gives. Main thread only; every
// operation returns at once or is a coroutine that never throws.
class AccountOperations : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The model's session generation, raised by sign-in, sign-out and the retry of saved access.
        std::function<quint64()> sessionGeneration;
        // Ends the session (the model's sign-out).
        std::function<void()> signOut;
    };

    static constexpr double accountStatusSeconds = 8;

    AccountOperations(ApiClient &api, Clock &clock, Hooks hooks, QObject *parent = nullptr);
    ~AccountOperations() override;

    const std::optional<UsageStatus> &usage() const { return m_usage; }
    const std::optional<PlanCatalog> &planCatalog() const { return m_planCatalog; }
    bool showingPlans() const { return m_showingPlans; }
    // Cleared by the plans sheet when it closes.
    void setShowingPlans(bool showing);
    const std::optional<QString> &accountStatus() const { return m_accountStatus; }

    // Loads the usage, and the catalogue while none is held; stores what arrived unless the session
    // changed meanwhile. Failures keep the previous values.
    QCoro::Task<void> refreshPlan();
    // Shows the plans sheet and reloads the plan.
    void openPlans();
    // Asks the server for the billing page and opens it (https only), or says paying is not available.
    void openBilling();
    // Saves the account's data into the Downloads folder and says where.
    void exportAccount();
    // Deletes the account, then signs out; a failure is said and the session stays.
    void deleteAccount();

    // Shows a text as the account message for 8 s; a newer message replaces it and its timer.
    void showAccountStatus(QString text);
    // The account signed out: its usage and its message go, so that the next account never sees them.
    void forgetAccount();

    // The folder exports go to: the user's Downloads folder when it exists, else the temporary folder.
    static QString downloadsFolder();
    // Replaces that folder (tests); empty restores it.
    void setExportFolder(QString folder) { m_exportFolder = std::move(folder); }
    // The file an export reply is written to, for the Unix time `seconds`.
    static QString exportFileName(qint64 seconds);
    // Writes `bytes` atomically into `path` with mode 0600. Returns the error text, empty on success.
    static QString writePrivateFile(const QString &path, const QByteArray &bytes);

Q_SIGNALS:
    void usageChanged();
    void planCatalogChanged();
    void showingPlansChanged();
    void accountStatusChanged();

private:
    QCoro::Task<void> runBilling();
    QCoro::Task<void> runExport();
    QCoro::Task<void> runDeletion();
    QCoro::Task<void> clearStatusLater(std::stop_token token);
    void setAccountStatus(std::optional<QString> text);

    QPointer<ApiClient> m_api;
    Clock &m_clock;
    Hooks m_hooks;
    std::optional<UsageStatus> m_usage;
    std::optional<PlanCatalog> m_planCatalog;
    bool m_showingPlans = false;
    std::optional<QString> m_accountStatus;
    std::stop_source m_accountStatusTask;
    QString m_exportFolder;
};
