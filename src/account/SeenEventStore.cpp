#include "account/SeenEventStore.h"

#include "platform/UserDefaults.h"

SeenEventStore::SeenEventStore(int capacity, UserDefaults &defaults)
    : m_capacity(capacity)
    , m_defaults(defaults)
{
    Q_ASSERT(capacity >= 1);
}

void SeenEventStore::selectAccount(const std::optional<QString> &account)
{
    QMutexLocker lock(&m_lock);
    m_key = account ? std::optional<QString>(keyPrefix + *account) : std::nullopt;
    QStringList list = m_key ? m_defaults.stringList(*m_key) : QStringList();
    if (list.size() > m_capacity)
        list = list.mid(list.size() - m_capacity);
    m_ids = list;
    m_lookup = QSet<QString>(m_ids.cbegin(), m_ids.cend());
}

bool SeenEventStore::markIfNew(const QString &id)
{
    QMutexLocker lock(&m_lock);
    if (m_lookup.contains(id))
        return false;
    m_ids.append(id);
    m_lookup.insert(id);
    if (m_ids.size() > m_capacity) {
        const qsizetype drop = m_ids.size() - m_capacity;
        for (qsizetype i = 0; i < drop; ++i)
            m_lookup.remove(m_ids.at(i));
        m_ids.remove(0, drop);
    }
    if (m_key)
        m_defaults.setStringList(*m_key, m_ids);
    return true;
}

std::optional<QString> SeenEventStore::newest() const
{
    QMutexLocker lock(&m_lock);
    if (m_ids.isEmpty())
        return std::nullopt;
    return m_ids.last();
}
