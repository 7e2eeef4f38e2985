#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// The identifiers of the alerts already received, per account, newest last and at most `capacity` of
// them, kept in the user defaults under "hkw.seenEventIds." followed by the account. Safe from any
// thread.
class SeenEventStore
{
public:
    static inline const QString keyPrefix = QStringLiteral("hkw.seenEventIds.");

    // An empty store with no account selected. `capacity` must be at least 1.
    SeenEventStore(int capacity, UserDefaults &defaults);

    // Switches to the stored list of `account`, or to none (nothing is kept beyond the run).
    void selectAccount(const std::optional<QString> &account);
    // True when `id` had not been seen; it is then recorded (and stored when an account is selected).
    bool markIfNew(const QString &id);
    // The newest identifier seen, if any.
    std::optional<QString> newest() const;

private:
    const int m_capacity;
    UserDefaults &m_defaults;
    std::optional<QString> m_key;
    QStringList m_ids;
    QSet<QString> m_lookup;
    mutable QMutex m_lock;
};
