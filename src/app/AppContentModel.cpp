#include "app/AppContentModel.h"

#include "alerts/OverlayController.h"
#include "alerts/SoundPlayer.h"
#include "api/LocalMatch.h"
#include "app/AlertIntake.h"
#include "app/AppConversationModel.h"
#include "app/AppWatcherListModel.h"
#include "app/ConversationController.h"
#include "app/SessionController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "sitevisits/SiteVisitsService.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

AppContentModel::AppContentModel(AppModel &model, Hooks hooks, QObject *parent)
    : ContentModel(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_conversation(new AppConversationModel(model, this))
{
    for (auto signal : {&SessionController::connectionChanged, &SessionController::monitorsChanged,
                        &SessionController::emailChanged, &SessionController::protectedStorageErrorChanged})
        QObject::connect(&model.session(), signal, this, &ContentModel::changed);
    QObject::connect(&model, &AppModel::siteVisitsChanged, this, &ContentModel::changed);
    QObject::connect(&model.conversation(), &ConversationController::credentialChanged, this, &ContentModel::changed);
    for (auto signal : {&AccountController::changed, &AccountController::secretsChanged})
        QObject::connect(&model.account(), signal, this, &ContentModel::changed);
    QObject::connect(&model.watcherList(), &WatcherListController::surfacePreferencesChanged, this, &ContentModel::changed);
    QObject::connect(&model.intake(), &AlertIntake::historyChanged, this, &ContentModel::changed);
}

AppContentModel::~AppContentModel() = default;

Connection AppContentModel::connection() const
{
    const SessionController::Connection &c = m_model.session().connection();
    switch (c.state) {
    case SessionController::Connection::State::pairing: return Connection::pairing(c.text);
    case SessionController::Connection::State::failed: return Connection::failed(c.text);
    case SessionController::Connection::State::signedOut: return Connection::signedOut();
    case SessionController::Connection::State::connecting: return Connection::connecting();
    case SessionController::Connection::State::listening: return Connection::listening();
    }
    return Connection::signedOut();
}

WatcherListModel *AppContentModel::watcherList() const
{
    if (!m_watcherList)
        m_watcherList = new AppWatcherListModel(m_model, const_cast<AppContentModel *>(this));
    return m_watcherList;
}

ConversationModel *AppContentModel::conversation() const
{
    return m_conversation;
}

QUrl AppContentModel::apiBaseURL() const
{
    return m_model.config().apiBaseURL;
}

int AppContentModel::privateChatCount() const
{
    return int(m_model.privateChats().records().size());
}

int AppContentModel::siteVisitCount() const
{
    return int(m_model.siteVisits().records().size());
}

QList<ContentModel::LocalWatcher> AppContentModel::localWatchers() const
{
    QList<LocalWatcher> watchers;
    for (const SiteVisitsService::Record &record : m_model.siteVisits().records()) {
        const std::optional<LocalMatch> &rule = record.request.localMatch;
        watchers << LocalWatcher{record.id, record.title, rule ? std::optional<QString>(rule->explanation()) : std::nullopt};
    }
    return watchers;
}

QList<ContentModel::SiteVisitEvent> AppContentModel::siteVisitHistory() const
{
    QList<SiteVisitEvent> events;
    for (const ::SiteVisitEvent &event : m_model.siteVisits().history())
        events << SiteVisitEvent{event.id, event.title.value_or(event.host), QDateTime::fromMSecsSinceEpoch(qint64(event.date * 1000.0), Qt::UTC)};
    return events;
}

QList<QPair<QString, QString>> AppContentModel::monitorTitles() const
{
    QList<QPair<QString, QString>> titles;
    for (const Monitor &monitor : m_model.session().monitors())
        titles << qMakePair(monitor.rule.id, monitor.displayTitle());
    return titles;
}

void AppContentModel::run(const std::function<void()> &hook, const char *what)
{
    if (hook)
        hook();
    else
        HKW_WARN("ui") << what << "is not available in this build";
}

void AppContentModel::signIn()
{
    run(m_hooks.signIn, "signing in");
}

void AppContentModel::retrySavedAccess()
{
    run(m_hooks.retrySavedAccess, "retrying saved access");
}

void AppContentModel::signInAgain()
{
    run(m_hooks.signInAgain, "signing in again");
}

void AppContentModel::signOut()
{
    run(m_hooks.signOut, "signing out");
}

void AppContentModel::sendTestEvent()
{
    run(m_hooks.sendTestEvent, "the test alert");
}

QCoro::Task<void> AppContentModel::refreshHistory()
{
    if (m_hooks.refreshHistory)
        return m_hooks.refreshHistory();
    return nothing();
}

bool AppContentModel::audition(SoundKey key, const std::optional<QString> &assetId)
{
    // An alert's own sound is never cut short by a preview.
    const std::optional<double> alertSoundEnds = m_model.overlay().soundEndsAt();
    if (alertSoundEnds && *alertSoundEnds > m_model.clock().uptime())
        return false;
    return m_model.watcherList().soundAudition().play(key, assetId, 1.0).has_value();
}

QCoro::Task<QStringList> AppContentModel::unreadableSounds()
{
    co_return co_await SoundPlayer::unreadableFiles(SoundPlayer::defaultUserFolder());
}

void AppContentModel::stopAudition()
{
    m_model.watcherList().soundAudition().stop();
}
