#pragma once

#include "api/Alert.h"
#include "api/AlertHistoryItem.h"
#include "api/IntegrationRecords.h"
#include "api/Plans.h"
#include "ui/SoundTarget.h"

#include <QDateTime>
#include <QWidget>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <optional>

class ConversationModel;
class DiagnosticsLog;
class Preferences;
class WatcherListModel;

// The account connection as the views show it.
struct Connection
{
    enum class State { pairing, failed, signedOut, connecting, listening };

    State state = State::signedOut;
    QString text; // the pairing code, or the failure message; empty otherwise

    static Connection pairing(QString code) { return {State::pairing, std::move(code)}; }
    static Connection failed(QString message) { return {State::failed, std::move(message)}; }
    static Connection signedOut() { return {State::signedOut, {}}; }
    static Connection connecting() { return {State::connecting, {}}; }
    static Connection listening() { return {State::listening, {}}; }

    bool operator==(const Connection &) const = default;
};

// What the main window's views read from the app model and the operations they call on it. The app
// model implements it; the views keep only view state and hold no data of their own. Every change of
// anything read here is announced by changed() (the views redraw from the model); the diagnostics log
// announces its own changes.
class ContentModel : public QObject
{
    Q_OBJECT
public:
    // A detection of a private-conversation watcher, kept on this computer.
    struct PrivateChatEvent
    {
        QUuid id;
        QDateTime date;
        QString word;
        qint64 count = 0;
    };
    // A detection of a watcher of this computer, titled by its watcher (or by the place where it was seen).
    struct SiteVisitEvent
    {
        QUuid id;
        QString title;
        QDateTime date;
    };
    // A watcher of this computer: its identifier, its request's title and its local rule's explanation.
    struct LocalWatcher
    {
        QUuid id;
        QString title;
        std::optional<QString> ruleExplanation;
    };

    using QObject::QObject;

    // ---- connection and account ----
    virtual Connection connection() const = 0;
    // The connections pane's list of kept pages, made for that parent; none where pages are not kept.
    virtual QWidget *keptPagesSection(QWidget *parent) { Q_UNUSED(parent); return nullptr; }
    virtual std::optional<QString> protectedStorageError() const = 0;
    virtual bool isRetryingSavedAccess() const = 0;
    // The storage error is about saved data that is there but cannot be read: the way out is to sign in
    // again (signInAgain()), not to retry.
    virtual bool protectedStorageUnreadable() const { return false; }
    virtual std::optional<QString> email() const = 0;
    virtual QUrl apiBaseURL() const = 0;
    virtual std::optional<QString> accountStatus() const = 0;

    // ---- watchers (the three lists; only their sizes and names are shown here) ----
    virtual int monitorCount() const = 0;
    virtual int privateChatCount() const = 0;
    virtual int siteVisitCount() const = 0;
    // Server watchers: rule identifier and display title.
    virtual QList<QPair<QString, QString>> monitorTitles() const = 0;
    virtual QList<LocalWatcher> localWatchers() const = 0;

    // ---- plans ----
    virtual std::optional<UsageStatus> usage() const = 0;
    virtual std::optional<PlanCatalog> planCatalog() const = 0;
    virtual bool showingPlans() const = 0;
    virtual void setShowingPlans(bool showing) = 0;

    // ---- history ----
    virtual QList<AlertHistoryItem> alertHistory() const = 0;
    virtual std::optional<QString> historyStatus() const = 0;
    virtual bool isLoadingHistory() const = 0;
    virtual QList<PrivateChatEvent> privateChatHistory() const = 0;
    virtual QList<SiteVisitEvent> siteVisitHistory() const = 0;

    // The diagnostics log of the selected account (never null while the model lives).
    virtual DiagnosticsLog *diagnostics() const = 0;
    // The open conversation; null where there is none to show.
    virtual ConversationModel *conversation() const { return nullptr; }

    // The watcher list with its editors' operations; none leaves the watchers tab empty.
    virtual WatcherListModel *watcherList() const { return nullptr; }

    // ---- operations (each returns at once or is awaited by the view that runs it) ----
    virtual void signIn() = 0;
    virtual void retrySavedAccess() = 0;
    // Sets the unreadable saved data aside (kept) and starts a fresh sign-in.
    virtual void signInAgain() {}
    virtual void signOut() = 0;
    virtual void sendTestEvent() = 0;
    virtual void openPlans() = 0;
    virtual QCoro::Task<void> refreshPlan() = 0;
    virtual void openBilling() = 0;
    virtual void exportAccount() = 0;
    virtual void deleteAccount() = 0;
    virtual QCoro::Task<void> refreshHistory() = 0;
    virtual QCoro::Task<void> refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation) = 0;

    // ---- look, sounds and connections (a model without them shows empty tabs) ----
    // This computer's look and loudness settings (announce their own changes); null when there are none.
    virtual Preferences *preferences() const { return nullptr; }
    // A short preview alert on the band, with the current look.
    virtual void preview(SoundKey) {}
    virtual void preview(Style) {}
    virtual void preview(Level) {}
    virtual QList<SoundTarget> soundTargets() const { return {}; }
    // Stores a target's sound selection; throws what went wrong (its text is shown).
    virtual QCoro::Task<void> saveSounds(QString targetID, MonitorSoundSelection selection);
    virtual void testSounds(const MonitorSoundSelection &) {}
    // Plays one sound on the preview player, unless an alert's sound is still playing; true when it started.
    virtual bool audition(SoundKey, const std::optional<QString> &) { return false; }
    virtual void stopAudition() {}
    // The user's own sound files that cannot play, named as within their folder.
    virtual QCoro::Task<QStringList> unreadableSounds();
    virtual std::optional<YouTubeAccess> youtubeAccess() const { return std::nullopt; }
    virtual bool isAuthorizing() const { return false; }
    virtual std::optional<QString> authorizationStatus() const { return std::nullopt; }
    virtual void connectYouTube() {}
    virtual void disconnectYouTube(const QString &) {}
    virtual void cancelAccountAuthorization() {}
    virtual QList<ConnectedService> servers() const { return {}; }
    virtual std::optional<QString> serverStatus() const { return std::nullopt; }
    virtual QCoro::Task<void> refreshServers();
    virtual void connectServer(const QString &, const QString &, const QString &, const QString &) {}
    virtual void disconnectServer(const ConnectedService &) {}
    virtual QList<UserSecret> secrets() const { return {}; }
    virtual QCoro::Task<void> refreshSecrets();
    virtual void saveSecret(const QString &, const QString &, const QString &) {}
    // The value this computer kept for a key; none when it kept none.
    virtual std::optional<QString> revealSecret(const UserSecret &) const { return std::nullopt; }
    virtual void deleteSecret(const UserSecret &) {}

Q_SIGNALS:
    void changed();
};
