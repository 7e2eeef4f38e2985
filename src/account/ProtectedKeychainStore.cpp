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

// Walks a document once, without building it, and stops at the first key past the bound or the first
// value nested deeper than a snapshot's texts.
class ShapeCheck final : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t &) override { return ++m_keys <= ProtectedKeychainStore::maxKeys; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    // The snapshot itself, and the object of values or the list of keys inside it.
    static constexpr int maxDepth = 2;
    bool enter() { return ++m_depth <= maxDepth; }
    bool leave()
    {
        --m_depth;
        return true;
    }
    int m_depth = 0;
    std::size_t m_keys = 0;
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

ProtectedKeychainStore::Snapshot decodeSnapshot(const QString &text)
{
    if (text.size() > ProtectedKeychainStore::maxItemBytes)
        throw DecodeError({}, "larger than any snapshot");
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > ProtectedKeychainStore::maxItemBytes)
        throw DecodeError({}, "larger than any snapshot");
    ShapeCheck check;
    if (!nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &check))
        throw DecodeError({}, "not the shape of a snapshot");
    auto snapshot = json::decode<ProtectedKeychainStore::Snapshot>(json::parse(bytes));
    if (snapshot.version != 1)
        throw DecodeError("version", "unknown snapshot version");
    return snapshot;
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
    m_unreadable = false;
    m_snapshot.reset();
    m_retryAt.reset();
}

bool ProtectedKeychainStore::startEmpty()
{
    unblock();
    return persist(Snapshot{});
}

void ProtectedKeychainStore::blockAsUnreadable()
{
    // Never overwritten: only the user's retry, or setting the item aside, lifts this.
    m_blocked = true;
    m_unreadable = true;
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
            if (item.isUnreadable())
                blockAsUnreadable();
            else
                blockFor(retryDelay);
            break;
        case ReadResult::Kind::value:
            try {
                m_snapshot = decodeSnapshot(item.text());
            } catch (const std::exception &) {
                blockAsUnreadable();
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
        return m_unreadable ? ReadResult::unreadable() : ReadResult::unavailable();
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
