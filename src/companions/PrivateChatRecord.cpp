#include "companions/PrivateChatRecord.h"

#include "api/UrlText.h"
#include "platform/JsonFields.h"

#include <algorithm>

namespace {

// Stored dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double referenceDate = 978307200.0;

// A moment written as seconds since the reference date.
struct ReferenceSeconds
{
    static double decode(const Json &v) { return json::decode<double>(v) + referenceDate; }
    static Json encode(double unixSeconds) { return unixSeconds - referenceDate; }
};

// An identifier written as upper-case text without braces.
struct UuidText
{
    static QUuid decode(const Json &v)
    {
        const QString text = json::decode<QString>(v);
        if (!isUuidText(text))
            throw DecodeError({}, "not an identifier");
        return QUuid::fromString(text);
    }
    static Json encode(const QUuid &id) { return json::encode(id.toString(QUuid::WithoutBraces).toUpper()); }
};

// Counts by word, as an object. A bad count is reported at the object, not at its word.
struct CountsByWord
{
    static QMap<QString, qint64> decode(const Json &v)
    {
        if (!v.is_object())
            throw DecodeError({}, "not an object");
        QMap<QString, qint64> counts;
        for (auto it = v.begin(); it != v.end(); ++it)
            counts.insert(QString::fromStdString(it.key()), json::decode<qint64>(it.value()));
        return counts;
    }
    static Json encode(const QMap<QString, qint64> &counts)
    {
        Json out = Json::object();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out[it.key().toStdString()] = it.value();
        return out;
    }
};

constexpr auto messageFields = json::fields(
    json::field("fromPerson", &PrivateChatMessage::fromPerson),
    json::field("text", &PrivateChatMessage::text),
    json::field("exchangeId", &PrivateChatMessage::exchangeId));

constexpr auto recordFields = json::fields(
    json::field<ReferenceSeconds>("lastVerifiedAt", &PrivateChatRecord::lastVerifiedAt),
    json::field("conversation", &PrivateChatRecord::conversation),
    json::field<UuidText>("id", &PrivateChatRecord::id),
    json::field("request", &PrivateChatRecord::request),
    json::field("nativeObservation", &PrivateChatRecord::nativeObservation),
    json::field("browserToken", &PrivateChatRecord::browserToken),
    json::field("browserBackground", &PrivateChatRecord::browserBackground),
    json::field("browserBaselineEstablished", &PrivateChatRecord::browserBaselineEstablished),
    json::field("active", &PrivateChatRecord::active),
    json::field<CountsByWord>("counts", &PrivateChatRecord::counts),
    json::field("matches", &PrivateChatRecord::matches));

constexpr auto eventFields = json::fields(
    json::field<UuidText>("id", &PrivateChatEvent::id),
    json::field("word", &PrivateChatEvent::word),
    json::field("count", &PrivateChatEvent::count),
    json::field<ReferenceSeconds>("date", &PrivateChatEvent::date));

constexpr auto savedStateFields = json::fields(
    json::field("records", &PrivateChatSavedState::records),
    json::field("history", &PrivateChatSavedState::history));

// Unicode code point order (QString's own order compares UTF-16 units).
bool codePointLess(const QString &a, const QString &b)
{
    return a.toUcs4() < b.toUcs4();
}

} // namespace

qint64 PrivateChatRecord::observe(const QMap<QString, qint64> &reading, bool baseline)
{
    qint64 increase = 0;
    for (auto it = reading.cbegin(); it != reading.cend(); ++it) {
        const qint64 old = counts.value(it.key(), 0);
        if (!baseline && it.value() > old)
            increase += it.value() - old;
        counts.insert(it.key(), std::max(old, it.value()));
    }
    if (counts.size() > maxCountKeys) {
        QStringList keys = counts.keys();
        std::sort(keys.begin(), keys.end(), codePointLess);
        for (const QString &key : keys) {
            if (reading.contains(key))
                continue;
            if (counts.size() <= maxCountKeys)
                break;
            counts.remove(key);
        }
    }
    matches += increase;
    return increase;
}

std::variant<PrivateChatSavedState::Loaded, PrivateChatSavedState::LoadError>
PrivateChatSavedState::load(const QString &account, const Reader &read)
{
    // A text that does not decode as the expected shape is an unreadable document; the decoder's own
    // reason is not kept.
    const auto decodeText = [](const QString &text, auto &out) -> bool {
        try {
            out = json::decode<std::decay_t<decltype(out)>>(json::parse(text.toUtf8()));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };

    const Read current = read(key(account));
    if (current.kind == Read::Kind::unavailable)
        return LoadError::unavailable;
    if (current.kind == Read::Kind::value) {
        Loaded loaded;
        if (!decodeText(current.text, loaded.state))
            return LoadError::invalid;
        return loaded;
    }

    Loaded loaded;
    loaded.migrated = true;
    const Read records = read(legacyRecordsKey(account));
    if (records.kind == Read::Kind::unavailable)
        return LoadError::unavailable;
    if (records.kind == Read::Kind::value && !decodeText(records.text, loaded.state.records))
        return LoadError::invalid;
    const Read history = read(legacyHistoryKey(account));
    if (history.kind == Read::Kind::unavailable)
        return LoadError::unavailable;
    if (history.kind == Read::Kind::value && !decodeText(history.text, loaded.state.history))
        return LoadError::invalid;
    return loaded;
}

void fromJson(const Json &j, PrivateChatMessage &message)
{
    json::readFields(j, message, messageFields);
}

Json toJson(const PrivateChatMessage &message)
{
    return json::writeFields(message, messageFields);
}

void fromJson(const Json &j, PrivateChatRecord &record)
{
    json::readFields(j, record, recordFields);
}

Json toJson(const PrivateChatRecord &record)
{
    return json::writeFields(record, recordFields);
}

void fromJson(const Json &j, PrivateChatEvent &event)
{
    json::readFields(j, event, eventFields);
}

Json toJson(const PrivateChatEvent &event)
{
    return json::writeFields(event, eventFields);
}

void fromJson(const Json &j, PrivateChatSavedState &state)
{
    json::readFields(j, state, savedStateFields);
}

Json toJson(const PrivateChatSavedState &state)
{
    return json::writeFields(state, savedStateFields);
}
