#pragma once

#include "app/AccountController.h"
#include "app/AlertIntake.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "ui/ContentModel.h"

#include <functional>
#include <memory>

// The app model as the main window's views see it: its state read through and its changes announced as
// one changed(). Sign-in, sign-out, the saved-access retry, signing in again, the test alert and the
// history load come as hooks from whoever builds it; a missing hook is logged and does nothing.
class AppContentModel : public ContentModel
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> signIn;
        std::function<void()> retrySavedAccess;
        std::function<void()> signInAgain;
        std::function<void()> signOut;
        std::function<void()> sendTestEvent;
        std::function<QCoro::Task<void>()> refreshHistory;
        std::function<QWidget *(QWidget *parent)> keptPagesSection;
    };

    explicit AppContentModel(AppModel &model, Hooks hooks = {}, QObject *parent = nullptr);
    ~AppContentModel() override;

    Connection connection() const override;
    QWidget *keptPagesSection(QWidget *parent) override
    {
        return m_hooks.keptPagesSection ? m_hooks.keptPagesSection(parent) : nullptr;
    }
    std::optional<QString> protectedStorageError() const override { return m_model.session().protectedStorageError(); }
    bool isRetryingSavedAccess() const override { return m_model.session().isRetryingSavedAccess(); }
    bool protectedStorageUnreadable() const override { return m_model.session().protectedStorageUnreadable(); }
    std::optional<QString> email() const override { return m_model.session().email(); }
    QUrl apiBaseURL() const override;
    std::optional<QString> accountStatus() const override { return m_model.account().accountStatus(); }
    int monitorCount() const override { return int(m_model.session().monitors().size()); }
    int privateChatCount() const override;
    int siteVisitCount() const override;
    QList<QPair<QString, QString>> monitorTitles() const override;
    QList<LocalWatcher> localWatchers() const override;
    std::optional<UsageStatus> usage() const override { return m_model.account().usage(); }
    std::optional<PlanCatalog> planCatalog() const override { return m_model.account().planCatalog(); }
    bool showingPlans() const override { return m_model.account().showingPlans(); }
    void setShowingPlans(bool showing) override { m_model.account().setShowingPlans(showing); }
    QList<AlertHistoryItem> alertHistory() const override { return m_model.intake().alertHistory(); }
    std::optional<QString> historyStatus() const override { return m_model.intake().historyStatus(); }
    bool isLoadingHistory() const override { return m_model.intake().isLoadingHistory(); }
    QList<PrivateChatEvent> privateChatHistory() const override { return {}; }
    QList<SiteVisitEvent> siteVisitHistory() const override;
    DiagnosticsLog *diagnostics() const override { return &m_model.diagnostics(); }
    WatcherListModel *watcherList() const override;
    ConversationModel *conversation() const override;

    void signIn() override;
    void retrySavedAccess() override;
    void signInAgain() override;
    void signOut() override;
    void sendTestEvent() override;
    void openPlans() override { m_model.account().openPlans(); }
    QCoro::Task<void> refreshPlan() override { return m_model.account().refreshPlan(); }
    void openBilling() override { m_model.account().openBilling(); }
    void exportAccount() override { m_model.account().exportAccount(); }
    void deleteAccount() override { m_model.account().deleteAccount(); }
    QCoro::Task<void> refreshHistory() override;
    QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation) override
    {
        return m_model.session().refreshMonitors(includeAncillaryState, reloadFocusedConversation);
    }

    Preferences *preferences() const override { return &m_model.preferences(); }
    void preview(SoundKey sound) override { m_model.watcherList().preview(sound); }
    void preview(Style style) override { m_model.watcherList().preview(style); }
    void preview(Level level) override { m_model.watcherList().preview(level); }
    QList<SoundTarget> soundTargets() const override { return m_model.watcherList().soundTargets(); }
    QCoro::Task<void> saveSounds(QString targetID, MonitorSoundSelection selection) override
    {
        return m_model.watcherList().saveSounds(std::move(targetID), std::move(selection));
    }
    void testSounds(const MonitorSoundSelection &selection) override { m_model.watcherList().testSounds(selection); }
    bool audition(SoundKey key, const std::optional<QString> &assetId) override;
    QCoro::Task<QStringList> unreadableSounds() override;
    void stopAudition() override;
    std::optional<YouTubeAccess> youtubeAccess() const override { return m_model.account().youtubeAccess(); }
    bool isAuthorizing() const override { return m_model.account().isAuthorizing(); }
    std::optional<QString> authorizationStatus() const override { return m_model.account().authorizationStatus(); }
    void connectYouTube() override { m_model.account().authorizeAccount(std::nullopt, true); }
    void disconnectYouTube(const QString &id) override { m_model.account().disconnectYouTube(id); }
    void cancelAccountAuthorization() override { m_model.account().cancelAccountAuthorization(); }
    QList<ConnectedService> servers() const override { return m_model.account().servers(); }
    std::optional<QString> serverStatus() const override { return m_model.account().serverStatus(); }
    QCoro::Task<void> refreshServers() override { return m_model.account().refreshServers(); }
    void connectServer(const QString &name, const QString &url, const QString &header, const QString &token) override
    {
        m_model.account().connectServer(name, url, header, token);
    }
    void disconnectServer(const ConnectedService &server) override { m_model.account().disconnectServer(server); }
    QList<UserSecret> secrets() const override { return m_model.account().secrets(); }
    QCoro::Task<void> refreshSecrets() override { return m_model.account().refreshSecrets(); }
    void saveSecret(const QString &name, const QString &value, const QString &allowedOrigin) override
    {
        m_model.account().saveSecret(name, value, allowedOrigin);
    }
    std::optional<QString> revealSecret(const UserSecret &secret) const override { return m_model.account().revealSecret(secret); }
    void deleteSecret(const UserSecret &secret) override { m_model.account().deleteSecret(secret); }

private:
    void run(const std::function<void()> &hook, const char *what);

    AppModel &m_model;
    Hooks m_hooks;
    mutable WatcherListModel *m_watcherList = nullptr;
    ConversationModel *m_conversation;
};
