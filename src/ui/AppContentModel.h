#pragma once

#include "app/AppModel.h"
#include "ui/ContentModel.h"

#include <functional>
#include <memory>

// The app model as the main window's views see it: its state read through and its changes announced as
// one changed(). Sign-in, sign-out, the saved-access retry, the test alert and the history load come as
// hooks from whoever builds it; a missing hook is logged and does nothing.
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

    Connection connection() const override;
    std::optional<QString> protectedStorageError() const override { return m_model.protectedStorageError(); }
    bool isRetryingSavedAccess() const override { return m_model.isRetryingSavedAccess(); }
    std::optional<QString> email() const override { return m_model.email(); }
    QUrl apiBaseURL() const override;
    std::optional<QString> accountStatus() const override { return m_model.accountStatus(); }
    int monitorCount() const override { return int(m_model.monitors().size()); }
    int privateChatCount() const override;
    int siteVisitCount() const override { return 0; }
    QList<QPair<QString, QString>> monitorTitles() const override;
    QList<LocalWatcher> localWatchers() const override { return {}; }
    std::optional<UsageStatus> usage() const override { return m_model.usage(); }
    std::optional<PlanCatalog> planCatalog() const override { return m_model.planCatalog(); }
    bool showingPlans() const override { return m_model.showingPlans(); }
    void setShowingPlans(bool showing) override { m_model.setShowingPlans(showing); }
    QList<AlertHistoryItem> alertHistory() const override { return m_model.alertHistory(); }
    std::optional<QString> historyStatus() const override { return m_model.historyStatus(); }
    bool isLoadingHistory() const override { return m_model.isLoadingHistory(); }
    QList<PrivateChatEvent> privateChatHistory() const override { return {}; }
    QList<SiteVisitEvent> siteVisitHistory() const override { return {}; }
    Diagnostics *diagnostics() const override { return &m_model.diagnostics(); }
    ConversationModel *conversation() const override;

    void signIn() override;
    void retrySavedAccess() override;
    void signOut() override;
    void sendTestEvent() override;
    void openPlans() override { m_model.openPlans(); }
    QCoro::Task<void> refreshPlan() override { return m_model.refreshPlan(); }
    void openBilling() override { m_model.openBilling(); }
    void exportAccount() override { m_model.exportAccount(); }
    void deleteAccount() override { m_model.deleteAccount(); }
    QCoro::Task<void> refreshHistory() override;
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation) override
    {
        return m_model.refreshMonitors(includeAncillaryState, reloadFocusedConversation);
    }

private:
    void run(const std::function<void()> &hook, const char *what);

    AppModel &m_model;
    Hooks m_hooks;
    ConversationModel *m_conversation;
};
