// The session's state, and what it follows from the start: the keyring's lock and the session store's saves.

#include "app/SessionController.h"

#include "account/AuthStore.h"
#include "app/AppModel.h"
#include "app/SessionSource.h"
#include "platform/Notify.h"
#include "platform/SecretServiceWatch.h"

SessionController::SessionController(AppModel &app)
    : m_app(app)
    , m_sessionTasks(app.sessionScope())
    , m_authTask(app.sessionScope())
    , m_streamTask(app.sessionScope())
{
    QObject::connect(&m_app.secretService(), &SecretServiceWatch::unlocked, this, &SessionController::retryAfterUnlock);
    if (AuthStore *store = m_app.sessionSource().store()) {
        QObject::connect(store, &AuthStore::sessionUnsaved, this, &SessionController::showSessionUnsaved);
        QObject::connect(store, &AuthStore::sessionSaved, this, &SessionController::sessionSavedAgain);
    }
}

SessionController::~SessionController()
{
    // The loops hold the controller weakly; stop them before the services go.
    m_streamTask.cancel();
    m_refreshTask.cancel();
    m_authTask.cancel();
    if (m_keyboardMonitor)
        delete m_keyboardMonitor.data();
    QObject::disconnect(m_unlockObserver);
}

void SessionController::setConnection(Connection connection)
{
    const bool settles = m_started && connection.state != Connection::State::connecting && connection.state != Connection::State::listening;
    assignAndNotify(this, m_connection, std::move(connection), &SessionController::connectionChanged);
    if (settles)
        settleStart();
}

void SessionController::settleStart()
{
    if (m_startSettled)
        return;
    m_startSettled = true;
    Q_EMIT startSettled();
}

void SessionController::setMonitors(QList<Monitor> monitors)
{
    assignAndNotify(this, m_monitors, std::move(monitors), &SessionController::monitorsChanged);
}
