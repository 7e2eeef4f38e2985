#include "account/ProtectedKeychainStore.h"

#include "platform/Clock.h"
#include "platform/JsonFields.h"

namespace {

// Texts by key, as an object of strings.
struct TextsByKey
{
    static std::map<QString, QString> decode(const Json &v)
    {
        if (!v.is_object())
            throw DecodeError({}, "expected an object");
        std::map<QString, QString> texts;
        for (auto it = v.begin(); it != v.end(); ++it) {
            try {
                texts[QString::fromStdString(it.key())] = json::decode<QString>(it.value());
            } catch (const DecodeError &e) {
                throw e.under(it.key());
            }
        }
        return texts;
    }
    static Json encode(const std::map<QString, QString> &texts)
    {
        Json out = Json::object();
        for (const auto &[key, text] : texts)
            out[key.toStdString()] = text.toStdString();
        return out;
    }
};

// A set of keys, as a list of strings.
struct KeySet
{
    static std::set<QString> decode(const Json &v)
    {
        std::set<QString> keys;
        for (const QString &key : json::decode<QStringList>(v))
            keys.insert(key);
        return keys;
    }
    static Json encode(const std::set<QString> &keys)
    {
        Json out = Json::array();
        for (const QString &key : keys)
            out.push_back(key.toStdString());
        return out;
    }
};

constexpr auto snapshotFields = json::fields(
    json::field("version", &ProtectedKeychainStore::Snapshot::version),
    json::field<TextsByKey>("values", &ProtectedKeychainStore::Snapshot::values),
    json::field<KeySet>("migrated", &ProtectedKeychainStore::Snapshot::migrated));

} // namespace

void fromJson(const Json &j, ProtectedKeychainStore::Snapshot &snapshot)
{
    json::readFields(j, snapshot, snapshotFields);
}

Json toJson(const ProtectedKeychainStore::Snapshot &snapshot)
{
    return json::writeFields(snapshot, snapshotFields);
}

ProtectedKeychainStore::ProtectedKeychainStore(ReadItem read, WriteItem write, Now now)
    : m_readItem(std::move(read))
    , m_writeItem(std::move(write))
    , m_now(now ? std::move(now) : Now([] { return Clock::system().now(); }))
{
}

void ProtectedKeychainStore::unblock()
{
    m_blocked = false;
    m_snapshot.reset();
    m_retryAt.reset();
}

void ProtectedKeychainStore::blockFor(double seconds)
{
    m_blocked = true;
    m_retryAt = m_now() + seconds;
}

bool ProtectedKeychainStore::load()
{
    if (m_blocked) {
        if (!m_retryAt || m_now() < *m_retryAt)
            return false;
        unblock();
    }
    if (!m_snapshot) {
        const ReadResult item = m_readItem(QString::fromLatin1(itemAccount));
        switch (item.kind()) {
        case ReadResult::Kind::missing:
            m_snapshot = Snapshot{};
            break;
        case ReadResult::Kind::unavailable:
            blockFor(retryDelay);
            break;
        case ReadResult::Kind::value:
            try {
                Snapshot decoded = json::decode<Snapshot>(json::parse(item.text().toUtf8()));
                if (decoded.version != 1)
                    throw DecodeError("version", "unknown snapshot version");
                m_snapshot = std::move(decoded);
            } catch (const std::exception &) {
                // Never overwritten: only the user's retry lifts this.
                m_blocked = true;
                m_retryAt.reset();
            }
            break;
        }
    }
    return !m_blocked;
}

bool ProtectedKeychainStore::persist(const Snapshot &snapshot)
{
    bool written = false;
    try {
        const QByteArray bytes = json::dump(toJson(snapshot));
        written = m_writeItem(QString::fromLatin1(itemAccount), QString::fromUtf8(bytes));
    } catch (const std::exception &) {
        written = false;
    }
    if (!written) {
        blockFor(retryDelay);
        return false;
    }
    m_snapshot = snapshot;
    return true;
}

ProtectedKeychainStore::ReadResult ProtectedKeychainStore::read(const QString &key)
{
    if (!load() || !m_snapshot)
        return ReadResult::unavailable();
    if (m_snapshot->migrated.contains(key)) {
        const auto it = m_snapshot->values.find(key);
        return it == m_snapshot->values.end() ? ReadResult::missing() : ReadResult::value(it->second);
    }
    const ReadResult old = m_readItem(key);
    switch (old.kind()) {
    case ReadResult::Kind::missing:
        m_snapshot->migrated.insert(key);
        return ReadResult::missing();
    case ReadResult::Kind::unavailable:
        blockFor(retryDelay);
        return ReadResult::unavailable();
    case ReadResult::Kind::value: {
        Snapshot next = *m_snapshot;
        next.values[key] = old.text();
        next.migrated.insert(key);
        return persist(next) ? old : ReadResult::unavailable();
    }
    }
    return ReadResult::unavailable();
}

bool ProtectedKeychainStore::set(const std::optional<QString> &value, const QString &key)
{
    if (!load() || !m_snapshot)
        return false;
    Snapshot next = *m_snapshot;
    if (next.migrated.contains(key)) {
        const auto it = next.values.find(key);
        const std::optional<QString> stored = it == next.values.end() ? std::nullopt : std::optional(it->second);
        if (stored == value)
            return true;
    }
    if (value)
        next.values[key] = *value;
    else
        next.values.erase(key);
    next.migrated.insert(key);
    return persist(next);
}
