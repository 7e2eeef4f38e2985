#include "companions/PrivateChatRecord.h"

#include "api/UrlText.h"

#include <algorithm>

namespace {

// Stored dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double referenceDate = 978307200.0;

double decodeDate(const Json &j, std::string_view key)
{
    return json::required<double>(j, key) + referenceDate;
}

QUuid decodeUuid(const Json &j, std::string_view key)
{
    const QString text = json::required<QString>(j, key);
    if (!isUuidText(text))
        throw DecodeError(std::string(key), "not an identifier");
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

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
    message.fromPerson = json::required<bool>(j, "fromPerson");
    message.text = json::required<QString>(j, "text");
    message.exchangeId = json::optional<QString>(j, "exchangeId");
}

Json toJson(const PrivateChatMessage &message)
{
    Json j = Json::object();
    json::put(j, "fromPerson", message.fromPerson);
    json::put(j, "text", message.text);
    json::put(j, "exchangeId", message.exchangeId);
    return j;
}

void fromJson(const Json &j, PrivateChatRecord &record)
{
    json::object(j);
    if (j.contains("lastVerifiedAt") && !j.at("lastVerifiedAt").is_null())
        record.lastVerifiedAt = decodeDate(j, "lastVerifiedAt");
    record.conversation = json::optional<QList<PrivateChatMessage>>(j, "conversation");
    record.id = decodeUuid(j, "id");
    record.request = json::required<PrivateChatRequest>(j, "request");
    record.nativeObservation = json::optional<bool>(j, "nativeObservation");
    record.browserToken = json::optional<QString>(j, "browserToken");
    record.browserBackground = json::optional<bool>(j, "browserBackground");
    record.browserBaselineEstablished = json::optional<bool>(j, "browserBaselineEstablished");
    record.active = json::required<bool>(j, "active");
    const auto counts = j.find("counts");
    if (counts == j.end())
        throw DecodeError("counts", "missing required key");
    if (!counts->is_object())
        throw DecodeError("counts", "not an object");
    record.counts.clear();
    for (auto it = counts->begin(); it != counts->end(); ++it) {
        try {
            record.counts.insert(QString::fromStdString(it.key()), json::decode<qint64>(it.value()));
        } catch (const DecodeError &e) {
            throw e.under("counts");
        }
    }
    record.matches = json::required<qint64>(j, "matches");
}

Json toJson(const PrivateChatRecord &record)
{
    Json j = Json::object();
    if (record.lastVerifiedAt)
        j["lastVerifiedAt"] = *record.lastVerifiedAt - referenceDate;
    json::put(j, "conversation", record.conversation);
    json::put(j, "id", uuidText(record.id));
    json::put(j, "request", record.request);
    json::put(j, "nativeObservation", record.nativeObservation);
    json::put(j, "browserToken", record.browserToken);
    json::put(j, "browserBackground", record.browserBackground);
    json::put(j, "browserBaselineEstablished", record.browserBaselineEstablished);
    json::put(j, "active", record.active);
    Json counts = Json::object();
    for (auto it = record.counts.cbegin(); it != record.counts.cend(); ++it)
        counts[it.key().toStdString()] = it.value();
    j["counts"] = counts;
    json::put(j, "matches", record.matches);
    return j;
}

void fromJson(const Json &j, PrivateChatEvent &event)
{
    event.id = decodeUuid(j, "id");
    event.word = json::required<QString>(j, "word");
    event.count = json::required<qint64>(j, "count");
    event.date = decodeDate(j, "date");
}

Json toJson(const PrivateChatEvent &event)
{
    Json j = Json::object();
    json::put(j, "id", uuidText(event.id));
    json::put(j, "word", event.word);
    json::put(j, "count", event.count);
    j["date"] = event.date - referenceDate;
    return j;
}

void fromJson(const Json &j, PrivateChatSavedState &state)
{
    state.records = json::required<QList<PrivateChatRecord>>(j, "records");
    state.history = json::required<QList<PrivateChatEvent>>(j, "history");
}

Json toJson(const PrivateChatSavedState &state)
{
    Json j = Json::object();
    json::put(j, "records", state.records);
    json::put(j, "history", state.history);
    return j;
}
