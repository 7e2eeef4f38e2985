#include "platform/ScreenSession.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

ScreenSession &ScreenSession::shared()
{
    static ScreenSession *session = [] {
        auto *s = new ScreenSession(QCoreApplication::instance());
        s->subscribe();
        return s;
    }();
    return *session;
}

ScreenSession::ScreenSession(QObject *parent)
    : QObject(parent)
{
}

void ScreenSession::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged(locked);
    if (!locked)
        Q_EMIT unlocked();
}

void ScreenSession::subscribe()
{
    // The desktop's screen saver, where there is one (GNOME, KDE and others speak this name).
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected()) {
        for (const auto &[service, path] : {std::pair{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
                                            std::pair{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")}}) {
            sessionBus.connect(service, path, service, QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
        }
    }

    // logind: find our session without waiting, then follow its lock hint and unlock requests.
    QDBusConnection systemBus = QDBusConnection::systemBus();
    if (!systemBus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, QStringLiteral("/org/freedesktop/login1"), login1Manager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(QCoreApplication::applicationPid());
    auto *watcher = new QDBusPendingCallWatcher(systemBus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        onSessionPath(w->reply());
    });
}

void ScreenSession::onSessionPath(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        HKW_LOG("app") << "screen lock: no login session found";
        return;
    }
    m_sessionPath = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (m_sessionPath.isEmpty())
        return;
    QDBusConnection systemBus = QDBusConnection::systemBus();
    systemBus.connect(login1Service, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    systemBus.connect(login1Service, m_sessionPath, login1Session, QStringLiteral("Unlock"), this, SLOT(onLogindUnlock()));

    QDBusMessage get = QDBusMessage::createMethodCall(login1Service, m_sessionPath, propertiesInterface, QStringLiteral("Get"));
    get << login1Session << QStringLiteral("LockedHint");
    auto *watcher = new QDBusPendingCallWatcher(systemBus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> value = *w;
        if (value.isValid())
            setLocked(value.value().variant().toBool());
    });
}

void ScreenSession::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != login1Session)
        return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd())
        setLocked(hint->toBool());
}

void ScreenSession::onLogindUnlock()
{
    setLocked(false);
}

void ScreenSession::onScreenSaverActiveChanged(bool active)
{
    setLocked(active);
}
