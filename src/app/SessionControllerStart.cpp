// Start-up and keys, the restore of the session, and the storage warning.

#include "app/SessionController.h"

#include "app/AppModel.h"
#include "app/ConversationController.h"

#include "account/ProtectedStorageError.h"
#include "alerts/OverlayController.h"
#include "api/ApiError.h"
#include "app/AppErrors.h"
#include "app/AccessibilityStepOffer.h"
#include "app/KeptPagesService.h"
#include "companions/PrivateChatsService.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/WatcherListController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"
#include "platform/ScreenSession.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The program's own key monitor: sees every key press addressed to the program before its widgets.
class KeyMonitor final : public QObject
{
public:
    using Handler = std::function<bool(QObject *, QKeyEvent *)>;
    KeyMonitor(Handler handler, QObject *parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return m_handler(watched, static_cast<QKeyEvent *>(event));
    }

private:
    Handler m_handler;
};

// A window the user can minimise: a normal or dialog window, not a popup, tool or panel.
bool canMinimise(QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Escape belongs first to what is open on top: a menu or popup, a modal dialog or sheet, or the dialog
// the key was typed in; each closes itself on it.
bool escapeClosesSomethingOpen(QObject *receiver)
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && qobject_cast<QDialog *>(widget->window());
}

} // namespace

void SessionController::start()
{
    if (m_started)
        return;
    m_started = true;

    QPointer<SessionController> self(this);
    if (qApp) {
        auto *monitor = new KeyMonitor(
            [self](QObject *receiver, QKeyEvent *event) {
                if (!self) {
                    // Escape is swallowed even when the model is gone.
                    return event->key() == Qt::Key_Escape && !escapeClosesSomethingOpen(receiver);
                }
                return self->handleKey(receiver, event);
            },
            nullptr);
        qApp->installEventFilter(monitor);
        m_keyboardMonitor = monitor;
    }

    HKW_LOG("app") << "starting, api=" << Log::priv(m_app.config().apiBaseURL.toString());

    m_app.keptPages().start();
    offerPageReadingIfWatching();

    m_unlockObserver = QObject::connect(&ScreenSession::shared(), &ScreenSession::unlocked, this, [self] {
        if (self)
            detach(self->offerAfterUnlock(), "app", "offering page reading after an unlock");
    });

    m_authTask.start([this](std::stop_token token) { return authenticate(std::move(token)); }, "app", "restoring the session");
    // The first alert's road is made ready once the alert stream's request has gone out (it takes the
    // main thread for a moment, which would otherwise delay the stream), or after a second without one.
    QTimer::singleShot(1000, this, &SessionController::prepareOverlay);
}

void SessionController::prepareOverlay()
{
    if (!m_overlayPrepared) {
        m_overlayPrepared = true;
        m_app.overlay().prepare();
    }
    settleStart();
}

bool SessionController::handleKey(QObject *receiver, QKeyEvent *event)
{
    constexpr Qt::KeyboardModifiers considered = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event->modifiers() & considered) == Qt::ControlModifier && event->key() == Qt::Key_W) {
        QWidget *target = nullptr;
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            target = widget->window();
        if (!target)
            target = QApplication::activeWindow();
        if (canMinimise(target)) {
            target->showMinimized();
            return true;
        }
    }
    if (event->key() != Qt::Key_Escape)
        return false;
    if (escapeClosesSomethingOpen(receiver))
        return false;
    m_app.watcherList().collapseEditors();
    m_app.cancelCurrentWork();
    return true;
}

void SessionController::offerPageReadingIfWatching()
{
    const QList<PrivateChatsService::Record> chats = m_app.privateChats().records();
    const bool readsHere = std::any_of(chats.cbegin(), chats.cend(), [](const PrivateChatsService::Record &record) {
        return record.active && record.nativeObservation == true;
    });
    if (readsHere || m_app.siteVisits().needsPageReading())
        AccessibilityStepOffer::shared().offerAgain();
}

QCoro::Task<void> SessionController::offerAfterUnlock()
{
    QPointer<SessionController> self(this);
    Clock &clock = m_app.clock();
    // An interrupted sleep goes on to the offer in the same way.
    co_await clock.sleep(5, std::stop_token());
    if (self)
        self->offerPageReadingIfWatching();
}

QCoro::Task<void> SessionController::authenticate(std::stop_token token)
{
    QPointer<SessionController> self(this);
    std::optional<QString> failure;
    std::optional<ProtectedStorageError> storageError;
    try {
        co_await restoreConnection(false, token);
    } catch (const CancelledError &) {
    } catch (const ProtectedStorageError &error) {
        storageError = error;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (token.stop_requested())
        co_return;
    if (storageError)
        showProtectedStorageError(*storageError);
    else if (failure)
        setConnection(Connection::failed(*failure));
}

void SessionController::showProtectedStorageError(const ProtectedStorageError &error)
{
    m_storageWarningFromSession = false;
    m_app.conversation().suspend();
    m_refreshTask.cancel();
    m_streamTask.cancel();
    const QString text = error.description();
    setStorageWarning(text, error.kind() == ProtectedStorageError::Kind::unreadable);
    setConnection(Connection::failed(text));
}

void SessionController::setStorageWarning(std::optional<QString> text, bool unreadable)
{
    unreadable = unreadable && text;
    if (text == m_protectedStorageError && unreadable == m_protectedStorageUnreadable)
        return;
    m_protectedStorageError = std::move(text);
    m_protectedStorageUnreadable = unreadable;
    Q_EMIT protectedStorageErrorChanged();
}

void SessionController::showSessionUnsaved()
{
    m_sessionUnsaved = true;
    if (m_protectedStorageError)
        return; // a failure already shown stays as it is
    // The session holds a valid access token, so the stream and the refresh go on.
    m_storageWarningFromSession = true;
    setStorageWarning(ProtectedStorageError::unavailable().description(), false);
}

void SessionController::sessionSavedAgain()
{
    m_sessionUnsaved = false;
    if (!m_storageWarningFromSession)
        return;
    m_storageWarningFromSession = false;
    setStorageWarning(std::nullopt, false);
}

void SessionController::settleStorageWarning()
{
    m_storageWarningFromSession = m_sessionUnsaved;
    std::optional<QString> warning;
    if (m_sessionUnsaved)
        warning = ProtectedStorageError::unavailable().description();
    setStorageWarning(warning, false);
}
