#include "app/SingleInstance.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(std::function<void()> activate, QObject *parent)
    : QObject(parent)
    , m_activate(std::move(activate))
{
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        HKW_WARN("app") << "no session bus: a second launch cannot find this one";
        return true;
    }
    const QString name = QString::fromLatin1(serviceName);
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots))
        HKW_WARN("app") << "cannot publish the program on the session bus";
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(QString::fromLatin1(objectPath));
    QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromLatin1(objectPath),
                                                       QStringLiteral("app.harkwell.macos.Application"), QStringLiteral("activate"));
    bus.call(call, QDBus::Block, 5000);
    return false;
}

void SingleInstance::activate()
{
    if (m_activate)
        m_activate();
}
