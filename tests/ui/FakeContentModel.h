#pragma once

#include "app/Diagnostics.h"
#include "platform/Clock.h"
#include "ui/ContentModel.h"
#include "ui/conversation/ConversationModel.h"

#include <QStringList>

// A model the views can be drawn and driven on: plain fields, and a list of the operations called.
class FakeContentModel : public ContentModel
{
public:
    FakeContentModel()
        : log(clock)
    {
    }

    // State (call changed() after writing, or use set()).
    Connection conn = Connection::signedOut();
    std::optional<QString> storageError;
    bool retrying = false;
    bool unreadable = false;
    std::optional<QString> mail;
    QUrl base = QUrl(QStringLiteral("http://127.0.0.1:8787"));
    std::optional<QString> status;
    int monitors = 0;
    int privateChats = 0;
    int siteVisits = 0;
    QList<QPair<QString, QString>> titles;
    QList<LocalWatcher> locals;
    std::optional<UsageStatus> use;
    std::optional<PlanCatalog> catalog;
    bool plans = false;
    QList<AlertHistoryItem> history;
    std::optional<QString> historyError;
    bool loadingHistory = false;
    QList<PrivateChatEvent> chatEvents;
    QList<SiteVisitEvent> visitEvents;
    ManualClock clock;
    Diagnostics log;
    WatcherListModel *watchers = nullptr;
    ConversationModel *chat = nullptr; // the conversation the watchers pane shows, if any

    QStringList calls;

    template<typename F>
    void set(F change)
    {
        change();
        Q_EMIT changed();
    }

    Connection connection() const override { return conn; }
    std::optional<QString> protectedStorageError() const override { return storageError; }
    bool isRetryingSavedAccess() const override { return retrying; }
    bool protectedStorageUnreadable() const override { return unreadable; }
    std::optional<QString> email() const override { return mail; }
    QUrl apiBaseURL() const override { return base; }
    std::optional<QString> accountStatus() const override { return status; }
    int monitorCount() const override { return monitors; }
    int privateChatCount() const override { return privateChats; }
    int siteVisitCount() const override { return siteVisits; }
    QList<QPair<QString, QString>> monitorTitles() const override { return titles; }
    QList<LocalWatcher> localWatchers() const override { return locals; }
    std::optional<UsageStatus> usage() const override { return use; }
    std::optional<PlanCatalog> planCatalog() const override { return catalog; }
    bool showingPlans() const override { return plans; }
    void setShowingPlans(bool showing) override
    {
        calls << (showing ? QStringLiteral("showPlans") : QStringLiteral("hidePlans"));
        set([&] { plans = showing; });
    }
    QList<AlertHistoryItem> alertHistory() const override { return history; }
    std::optional<QString> historyStatus() const override { return historyError; }
    bool isLoadingHistory() const override { return loadingHistory; }
    QList<PrivateChatEvent> privateChatHistory() const override { return chatEvents; }
    QList<SiteVisitEvent> siteVisitHistory() const override { return visitEvents; }
    DiagnosticsLog *diagnostics() const override { return const_cast<Diagnostics *>(&log); }
    WatcherListModel *watcherList() const override { return watchers; }
    ConversationModel *conversation() const override { return chat; }

    void signIn() override { calls << QStringLiteral("signIn"); }
    void retrySavedAccess() override { calls << QStringLiteral("retrySavedAccess"); }
    void signInAgain() override { calls << QStringLiteral("signInAgain"); }
    void signOut() override { calls << QStringLiteral("signOut"); }
    void sendTestEvent() override { calls << QStringLiteral("sendTestEvent"); }
    void openPlans() override
    {
        calls << QStringLiteral("openPlans");
        set([&] { plans = true; });
    }
    QCoro::Task<void> refreshPlan() override
    {
        calls << QStringLiteral("refreshPlan");
        co_return;
    }
    void openBilling() override { calls << QStringLiteral("openBilling"); }
    void exportAccount() override { calls << QStringLiteral("exportAccount"); }
    void deleteAccount() override { calls << QStringLiteral("deleteAccount"); }
    QCoro::Task<void> refreshHistory() override
    {
        calls << QStringLiteral("refreshHistory");
        co_return;
    }
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool) override
    {
        calls << (includeAncillaryState ? QStringLiteral("refreshMonitors+ancillary") : QStringLiteral("refreshMonitors"));
        co_return;
    }
};
