#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QDBusObjectPath;
class QDBusServiceWatcher;

// Whether the Secret Service's default collection, where protected storage keeps its item, is locked,
// followed on the session bus: the service's CollectionCreated, CollectionChanged and CollectionDeleted
// signals, the collections' "Locked" property, and the service leaving and coming back. It only
// listens and asks: no service is started for it and nobody is prompted.
class SecretServiceWatch : public QObject
{
    Q_OBJECT
public:
    enum class State {
        unknown,  // not asked yet
        absent,   // no service, or no default collection
        locked,
        unlocked,
    };

    // Follows the service on `bus`; a bus that is not connected leaves the state unknown.
    explicit SecretServiceWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SecretServiceWatch() override;

    State state() const { return m_state; }

    // What the service said (the watch itself, and tests): a change to unlocked from locked or absent
    // emits unlocked().
    void observe(State state);

Q_SIGNALS:
    // The default collection can be used again without asking anyone.
    void unlocked();

private Q_SLOTS:
    void onCollectionSignal(const QDBusObjectPath &path);
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    // Asks for the default collection and its "Locked" property; one question at a time, another
    // once it is answered when something changed meanwhile.
    void check();
    void askLocked(const QString &collection);
    // Sends a question and hands its first answer on; no answer counts as no service.
    void ask(QDBusMessage call, std::function<void(const QVariant &)> answered);
    void checked(State state);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_service = nullptr;
    State m_state = State::unknown;
    bool m_checking = false;
    bool m_checkAgain = false;
};
