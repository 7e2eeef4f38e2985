#include "ui/AppContentModel.h"

#include "platform/Log.h"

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
{
    AccountOperations::Hooks accountHooks;
    accountHooks.sessionGeneration = [this] { return m_model.sessionGeneration(); };
    accountHooks.signOut = [this] { signOut(); };
    m_account = std::make_unique<AccountOperations>(model.api(), model.clock(), accountHooks);
    // What the account operations hold of an account goes with it at sign-out.
    QObject::connect(&model, &AppModel::accountCleared, m_account.get(), &AccountOperations::forgetAccount);

    for (auto signal : {&AppModel::connectionChanged, &AppModel::monitorsChanged, &AppModel::emailChanged,
                        &AppModel::protectedStorageErrorChanged, &AppModel::historyChanged, &AppModel::accountChanged})
        QObject::connect(&model, signal, this, &ContentModel::changed);
    for (auto signal : {&AccountOperations::usageChanged, &AccountOperations::planCatalogChanged,
                        &AccountOperations::showingPlansChanged, &AccountOperations::accountStatusChanged})
        QObject::connect(m_account.get(), signal, this, &ContentModel::changed);
}

AppContentModel::~AppContentModel() = default;

Connection AppContentModel::connection() const
{
    const AppModel::Connection &c = m_model.connection();
    switch (c.state) {
    case AppModel::Connection::State::pairing: return Connection::pairing(c.text);
    case AppModel::Connection::State::failed: return Connection::failed(c.text);
    case AppModel::Connection::State::signedOut: return Connection::signedOut();
    case AppModel::Connection::State::connecting: return Connection::connecting();
    case AppModel::Connection::State::listening: return Connection::listening();
    }
    return Connection::signedOut();
}

QUrl AppContentModel::apiBaseURL() const
{
    return m_model.config().apiBaseURL;
}

int AppContentModel::privateChatCount() const
{
    return int(m_model.privateChats().records().size());
}

QList<QPair<QString, QString>> AppContentModel::monitorTitles() const
{
    QList<QPair<QString, QString>> titles;
    for (const Monitor &monitor : m_model.monitors())
        titles << qMakePair(monitor.rule.id, monitor.rule.name);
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

QCoro::Task<void> AppContentModel::refreshMonitors(bool includeAncillaryState, bool reloadFocusedConversation)
{
    QPointer<AppContentModel> self(this);
    co_await m_model.refreshMonitors(includeAncillaryState, reloadFocusedConversation);
    // The plan is part of the ancillary state; its operations live here until the model runs them.
    if (self && includeAncillaryState)
        co_await m_account->refreshPlan();
}
