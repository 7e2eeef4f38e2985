#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <atomic>

// Whether this desktop session's screen is locked, and word when it is unlocked again. Followed from
// logind (the session's "LockedHint" and its "Unlock" signal, on the system bus) and from the
// desktop's screen saver ("ActiveChanged" on the session bus). Reads never block, from any thread: they
// answer from what the services last said.
class ScreenSession : public QObject
{
    Q_OBJECT
public:
    // The process-wide session, subscribing at first use.
    static ScreenSession &shared();

    bool isLocked() const { return m_locked; }

    // What the services said (tests call it directly): a change from locked to unlocked emits unlocked().
    void setLocked(bool locked);

Q_SIGNALS:
    void lockedChanged(bool locked);
    // The screen was unlocked.
    void unlocked();

private Q_SLOTS:
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onLogindUnlock();
    void onScreenSaverActiveChanged(bool active);

private:
    explicit ScreenSession(QObject *parent = nullptr);
    void subscribe();
    void onSessionPath(const QDBusMessage &reply);

    std::atomic<bool> m_locked = false; // also read by the page readers' workers
    QString m_sessionPath;
};
