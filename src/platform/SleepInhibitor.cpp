#include "platform/SleepInhibitor.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDateTime>

#include <optional>

namespace {

constexpr uint portalSuspendFlag = 4;
constexpr qint64 refusalPauseMs = 30'000;

// Asks the desktop portal first and logind after it; holds the portal's request handle or logind's
// descriptor. Every call is asynchronous; an answer that arrives after a release is let go at once.
class DesktopSleepInhibitor final : public QObject, public SleepInhibitor
{
public:
    bool inhibit(const QString &why) override
    {
        // After both services refused, stay quiet for a while instead of asking five times a second.
        if (m_refusedAt && QDateTime::currentMSecsSinceEpoch() - *m_refusedAt < refusalPauseMs)
            return false;
        if (!QDBusConnection::sessionBus().isConnected() && !QDBusConnection::systemBus().isConnected())
            return false;
        ++m_generation;
        askPortal(why, m_generation);
        return true;
    }

    void release() override
    {
        ++m_generation;
        if (m_portalHandle) {
            QDBusMessage close = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), m_portalHandle->path(),
                                                                QStringLiteral("org.freedesktop.portal.Request"),
                                                                QStringLiteral("Close"));
            QDBusConnection::sessionBus().asyncCall(close);
            m_portalHandle.reset();
        }
        m_logindLock.reset();
    }

private:
    void askPortal(const QString &why, quint64 generation)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        call << QString() << portalSuspendFlag << QVariantMap{{QStringLiteral("reason"), why}};
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, why, generation] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                askLogind(why, generation);
                return;
            }
            if (generation != m_generation) {
                closeHandle(reply.value());
                return;
            }
            m_portalHandle = reply.value();
            m_refusedAt.reset();
        });
    }

    void askLogind(const QString &why, quint64 generation)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QStringLiteral("Tollbeck") << why << QStringLiteral("block");
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            if (generation != m_generation)
                return; // released meanwhile: the descriptor closes with the reply
            if (reply.isError()) {
                HKW_LOG("observations") << "idle sleep cannot be held off:" << reply.error().name();
                m_refusedAt = QDateTime::currentMSecsSinceEpoch();
                if (lost)
                    lost();
                return;
            }
            m_logindLock = reply.value();
            m_refusedAt.reset();
        });
    }

    static void closeHandle(const QDBusObjectPath &handle)
    {
        QDBusMessage close = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), handle.path(),
                                                            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
        QDBusConnection::sessionBus().asyncCall(close);
    }

    quint64 m_generation = 0;
    std::optional<QDBusObjectPath> m_portalHandle;
    std::optional<QDBusUnixFileDescriptor> m_logindLock;
    std::optional<qint64> m_refusedAt;
};

} // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::desktop()
{
    return std::make_unique<DesktopSleepInhibitor>();
}
