#pragma once

#include "account/AccountOperations.h"
#include "app/AppModel.h"
#include "ui/ContentModel.h"

#include <functional>
#include <memory>

// The app model as the main window's views see it: its state read through, its changes announced as
// one changed(), and the account operations (plans, billing, export, deletion) run by the
// AccountOperations it owns. The operations the model does not offer yet (sign-in, sign-out, the
// saved-access retry, the test alert, the history load) come as hooks from whoever builds it; a
// missing hook is logged and does nothing.
class AppContentModel : public ContentModel
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> signIn;
        std::function<void()> retrySavedAccess;
        std::function<void()> signOut;
        std::function<void()> sendTestEvent;
        std::function<QCoro::Task<void>()> refreshHistory;
    };

    explicit AppContentModel(AppModel &model, Hooks hooks = {}, QObject *parent = nullptr);
    ~AppContentModel() override;

    AccountOperations &account() { return *m_account; }

    Connection connection() const override;
    std::optional<QString> protectedStorageError() const override { return m_model.protectedStorageError(); }
    bool isRetryingSavedAccess() const override { return m_model.isRetryingSavedAccess(); }
    std::optional<QString> email() const override { return m_model.email(); }
    QUrl apiBaseURL() const override;
    std::optional<QString> accountStatus() const override { return m_account->accountStatus(); }
    int monitorCount() const override { return int(m_model.monitors().size()); }
    int privateChatCount() const override;
    int siteVisitCount() const override { return 0; }
    QList<QPair<QString, QString>> monitorTitles() const override;
    QList<LocalWatcher> localWatchers() const override { return {}; }
    std::optional<UsageStatus> usage() const override { return m_account->usage(); }
    std::optional<PlanCatalog> planCatalog() const override { return m_account->planCatalog(); }
    bool showingPlans() const override { return m_account->showingPlans(); }
    void setShowingPlans(bool showing) override { m_account->setShowingPlans(showing); }
    QList<AlertHistoryItem> alertHistory() const override { return m_model.alertHistory(); }
    std::optional<QString> historyStatus() const override { return m_model.historyStatus(); }
    bool isLoadingHistory() const override { return m_model.isLoadingHistory(); }
    QList<PrivateChatEvent> privateChatHistory() const override { return {}; }
    QList<SiteVisitEvent> siteVisitHistory() const override { return {}; }
    Diagnostics *diagnostics() const override { return &m_model.diagnostics(); }

    void signIn() override;
    void retrySavedAccess() override;
    void signOut() override;
    void sendTestEvent() override;
    void openPlans() override { m_account->openPlans(); }
    QCoro::Task<void> refreshPlan() override { return m_account->refreshPlan(); }
    void openBilling() override { m_account->openBilling(); }
    void exportAccount() override { m_account->exportAccount(); }
    void deleteAccount() override { m_account->deleteAccount(); }
    QCoro::Task<void> refreshHistory() override;
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation) override;

private:
    void run(const std::function<void()> &hook, const char *what);

    AppModel &m_model;
    Hooks m_hooks;
    std::unique_ptr<AccountOperations> m_account;
};
