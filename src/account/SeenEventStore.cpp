#include "account/SeenEventStore.h"

#include "platform/UserDefaults.h"

#include <QVariantList>

namespace {

// The stored list, or an empty one when the value is not a list of texts. Lists are written as
// variant lists, which an INI file keeps as lists even when they hold a single entry.
QStringList storedList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList out;
    const QVariantList items = value.toList();
    for (const QVariant &item : items) {
        if (item.typeId() != QMetaType::QString)
            return {};
        out.append(item.toString());
    }
    return out;
}

} // namespace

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
    QStringList list = m_key ? storedList(m_defaults.value(*m_key)) : QStringList();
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
    if (m_key) {
        QVariantList stored;
        stored.reserve(m_ids.size());
        for (const QString &seen : std::as_const(m_ids))
            stored.append(seen);
        m_defaults.setValue(*m_key, stored);
    }
    return true;
}

std::optional<QString> SeenEventStore::newest() const
{
    QMutexLocker lock(&m_lock);
    if (m_ids.isEmpty())
        return std::nullopt;
    return m_ids.last();
}
