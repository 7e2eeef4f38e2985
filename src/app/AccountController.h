#pragma once

#include "api/IntegrationRecords.h"
#include "api/Plans.h"
#include "platform/Job.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>

class AppModel;

// The account as the views see it beyond its session: the plan and its usage, the plans sheet, the
// short-lived account message and the account-wide actions (billing page, data export, account
// deletion); the outside accounts connected by browser authorization, the tool servers whose
// read-only tools server watchers may use, and the saved keys with the copy of each value this
// computer keeps in protected storage.
//
// Signing in and out is the model's; sign-out has this controller forget the account it held.
class AccountController : public QObject
{
    Q_OBJECT
public:
    explicit AccountController(AppModel &app);
    ~AccountController() override;

    // ---- observable state ----
    const std::optional<UsageStatus> &usage() const { return m_usage; }
    const std::optional<PlanCatalog> &planCatalog() const { return m_planCatalog; }
    bool showingPlans() const { return m_showingPlans; }
    const std::optional<QString> &accountStatus() const { return m_accountStatus; }
    const std::optional<AccountAuthorizationOffer> &pendingAuthorization() const { return m_pendingAuthorization; }
    const std::optional<YouTubeAccess> &youtubeAccess() const { return m_youtubeAccess; }
    const std::optional<QString> &authorizationStatus() const { return m_authorizationStatus; }
    bool isAuthorizing() const { return m_isAuthorizing; }
    const QList<ConnectedService> &servers() const { return m_servers; }
    const std::optional<QString> &serverStatus() const { return m_serverStatus; }
    const QList<UserSecret> &secrets() const { return m_secrets; }

    // Shows an account message for 8 s; a newer message replaces it and its timer.
    void showAccountStatus(const QString &text);

    // ---- plans, billing, export and deletion (AccountController.cpp) ----
    // Loads the usage, and the catalogue while none is held; stores what arrived unless the session
    // changed meanwhile. Failures keep the previous values.
    QCoro::Task<void> refreshPlan();
    // Shows the plans sheet and reloads the plan.
    void openPlans();
    // Cleared by the plans sheet when it closes.
    void setShowingPlans(bool showing);
    // Asks the server for the billing page and opens it (https only), or says paying is not available.
    void openBilling();
    // Saves the account's data into the Downloads folder and says where.
    void exportAccount();
    // Deletes the account, then signs out; a failure is said and the session stays.
    void deleteAccount();
    // Replaces the folder exports go to (tests); empty restores the Downloads folder.
    void setExportFolder(QString folder) { m_exportFolder = std::move(folder); }

    // ---- outside accounts, tool servers and saved keys (AccountControllerConnections.cpp) ----
    // The conversation offers to connect an outside account for the watcher asked for.
    void offerAuthorization(const AccountAuthorizationOffer &offer);
    // Connects an outside account by browser authorization, or uses one already connected, then creates
    // the offered watcher (connectionOnly: YouTube from the connections pane, no watcher). Returns at once.
    void authorizeAccount(std::optional<QString> connectionId, bool connectionOnly);
    // Stops a running authorisation of an outside account and forgets the offer.
    void cancelAccountAuthorization();
    void disconnectYouTube(const QString &id);
    // Reloads the tool servers and the YouTube access.
    QCoro::Task<void> refreshServers();
    void connectServer(const QString &name, const QString &url, const QString &header, const QString &token);
    void disconnectServer(const ConnectedService &server);
    // Reloads the saved keys, and the values this computer kept for them.
    QCoro::Task<void> refreshSecrets();
    // The saved keys as loaded beside other state (the watcher refresh, a key the conversation saved).
    void setSecrets(const QList<UserSecret> &secrets);
    void saveSecret(const QString &name, const QString &value, const QString &allowedOrigin);
    // The value this computer kept for a key, as last read from protected storage; none when it kept none.
    std::optional<QString> revealSecret(const UserSecret &secret) const;
    void deleteSecret(const UserSecret &secret);
    // The one slot of the work on saved keys: saving or deleting a key here, and saving a key the
    // conversation asked for. A new one stops the one running; sign-out and a retry of saved access
    // stop it too.
    TaskSlot &keyTask() { return m_secretTask; }

    // ---- sign-out ----
    // Forgets what belonged to the account that signed out: the authorization and its offer, the YouTube
    // access, the keys with the values kept for them, the usage, the tool servers with the outcome of
    // the last connection attempt, and the account message. The next account must never see them.
    void forgetAccount();

Q_SIGNALS:
    void changed(); // usage, plans, account status, servers, YouTube access and the authorisation state
    void secretsChanged();

private:
    QCoro::Task<void> authorizationTask(AccountAuthorizationProvider provider, std::optional<AccountAuthorizationOffer> offer,
                                        std::optional<QString> connectionId, bool connectionOnly, quint64 slot,
                                        std::stop_token token);
    QCoro::Task<void> connectServerTask(QString name, QString url, QString header, QString accessToken,
                                        std::stop_token token);
    QCoro::Task<void> disconnectServerTask(QString name);
    QCoro::Task<void> disconnectYouTubeTask(QString id);
    QCoro::Task<void> saveSecretTask(QString name, QString value, QString allowedOrigin, std::stop_token token);
    QCoro::Task<void> deleteSecretTask(UserSecret secret, std::stop_token token);
    QCoro::Task<void> runBilling();
    void exportFinished();
    void deletionFinished();

    AppModel &m_app;
    // Tasks side by side: those stopped when the controller goes, and those stopped also when the
    // session ends.
    TaskScope m_tasks;
    TaskScope m_sessionTasks;
    // The plan, the plans sheet and the account message
    std::optional<UsageStatus> m_usage;
    std::optional<PlanCatalog> m_planCatalog;
    bool m_showingPlans = false;
    std::optional<QString> m_accountStatus;
    TaskSlot m_accountStatusTask;
    QString m_exportFolder;
    // The account's data being saved (the file's name once saved), and the account being deleted.
    Job<QString> m_export;
    Job<void> m_deletion;
    // Outside accounts
    std::optional<AccountAuthorizationOffer> m_pendingAuthorization;
    std::optional<YouTubeAccess> m_youtubeAccess;
    std::optional<QString> m_authorizationStatus;
    bool m_isAuthorizing = false;
    TaskSlot m_authorizationTask;
    // Tool servers
    QList<ConnectedService> m_servers;
    std::optional<QString> m_serverStatus;
    TaskSlot m_serverTask;
    // Saved keys, and the values this computer kept for them by key identifier
    QList<UserSecret> m_secrets;
    QHash<QString, QString> m_secretValues;
    TaskSlot m_secretTask;
};
