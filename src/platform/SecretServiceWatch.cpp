#include "platform/SecretServiceWatch.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <utility>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString lockedProperty = QStringLiteral("Locked");
constexpr int answerTimeoutMs = 5000;

} // namespace

SecretServiceWatch::SecretServiceWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_service = new QDBusServiceWatcher(secretsService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_service, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    observe(State::absent);
                else
                    check();
            });
    for (const char *name : {"CollectionCreated", "CollectionChanged", "CollectionDeleted"}) {
        m_bus.connect(secretsService, secretsPath, serviceInterface, QString::fromLatin1(name), this,
                      SLOT(onCollectionSignal(QDBusObjectPath)));
    }
    // Any collection's path: the default one is found by asking.
    m_bus.connect(secretsService, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    check();
}

SecretServiceWatch::~SecretServiceWatch() = default;

void SecretServiceWatch::observe(State state)
{
    const State before = m_state;
    m_state = state;
    if (state == State::unlocked && (before == State::locked || before == State::absent))
        Q_EMIT unlocked();
}

void SecretServiceWatch::onCollectionSignal(const QDBusObjectPath &)
{
    check();
}

void SecretServiceWatch::onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface == collectionInterface && (changed.contains(lockedProperty) || invalidated.contains(lockedProperty)))
        check();
}

void SecretServiceWatch::check()
{
    if (m_checking) {
        m_checkAgain = true;
        return;
    }
    m_checking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(secretsService, secretsPath, serviceInterface, QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    ask(call, [this](const QVariant &answer) {
        const QString collection = qvariant_cast<QDBusObjectPath>(answer).path();
        if (collection.isEmpty() || collection == QLatin1String("/"))
            checked(State::absent);
        else
            askLocked(collection);
    });
}

void SecretServiceWatch::askLocked(const QString &collection)
{
    QDBusMessage call = QDBusMessage::createMethodCall(secretsService, collection, propertiesInterface, QStringLiteral("Get"));
    call << collectionInterface << lockedProperty;
    ask(call, [this](const QVariant &answer) {
        checked(qvariant_cast<QDBusVariant>(answer).variant().toBool() ? State::locked : State::unlocked);
    });
}

void SecretServiceWatch::ask(QDBusMessage call, std::function<void(const QVariant &)> answered)
{
    // A service that is not running is not started to be asked: it counts as absent.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answered = std::move(answered)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            checked(State::absent);
        else
            answered(reply.arguments().constFirst());
    });
}

void SecretServiceWatch::checked(State state)
{
    m_checking = false;
    if (state != m_state && m_state != State::unknown)
        HKW_LOG("app") << "secret service:"
                       << (state == State::unlocked ? "unlocked" : state == State::locked ? "locked" : "absent");
    observe(state);
    if (std::exchange(m_checkAgain, false))
        check();
}
