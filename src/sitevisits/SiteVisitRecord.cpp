#include "sitevisits/SiteVisitRecord.h"

#include "platform/Log.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

constexpr double referenceOffset = 978'307'200.0; // 2001-01-01 00:00:00 UTC in seconds since 1970

QUuid decodeUuid(const Json &json)
{
    const QString text = json::decode<QString>(json);
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() || text.size() != 36)
        throw DecodeError({}, "not a UUID");
    return id;
}

double decodeDate(const Json &json)
{
    return fromReferenceSeconds(json::decode<double>(json));
}

template<typename T, typename F>
std::optional<T> optionalWith(const Json &obj, const char *key, F decode)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    try {
        return decode(*it);
    } catch (const DecodeError &error) {
        throw error.under(key);
    }
}

} // namespace

double toReferenceSeconds(double unixSeconds)
{
    return unixSeconds - referenceOffset;
}

double fromReferenceSeconds(double referenceSeconds)
{
    return referenceSeconds + referenceOffset;
}

QString SiteVisitRecord::idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

SiteVisitRecord SiteVisitRecord::make(SiteVisitRequest request, bool active, double now)
{
    SiteVisitRecord record;
    record.id = QUuid::createUuid();
    record.request = std::move(request);
    record.active = active;
    record.startedAt = now;
    return record;
}

void SiteVisitRecord::remember(const QStringList &addresses, double at)
{
    for (const QString &address : addresses)
        recentAddresses[address] = at;
    std::erase_if(recentAddresses, [at](const auto &entry) { return entry.second <= at - memorySpan; });
    if (recentAddresses.size() <= std::size_t(memoryLimit))
        return;
    std::vector<std::pair<QString, double>> newest(recentAddresses.begin(), recentAddresses.end());
    std::nth_element(newest.begin(), newest.begin() + memoryLimit, newest.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    newest.resize(memoryLimit);
    recentAddresses = std::map<QString, double>(newest.begin(), newest.end());
}

QSet<QString> SiteVisitRecord::knownAddresses(double at) const
{
    QSet<QString> known;
    if (observedAddresses) {
        for (const QString &address : *observedAddresses)
            known.insert(address);
    }
    for (const auto &[address, date] : recentAddresses) {
        if (date > at - memorySpan)
            known.insert(address);
    }
    return known;
}

void SiteVisitRecord::resetObservation()
{
    seeded = false;
    observedAddresses.reset();
    observedAt.reset();
    pageContents.clear();
}

QString SiteVisitOccurrence::host() const
{
    if (sourceName && !sourceName->isEmpty())
        return *sourceName;
    QString place = QUrl(url).host().toLower();
    if (place.isEmpty())
        place = request.host.value_or(QString());
    if (place.startsWith(QLatin1String("www.")))
        place.remove(0, 4);
    return place;
}

QString SiteVisitOccurrence::eventTitle() const
{
    QString place = host();
    if (place.startsWith(QLatin1String("www.")))
        place.remove(0, 4);
    const QString title = request.title();
    if (title.toLower().startsWith(place.toLower()))
        return title;
    return place + QStringLiteral(" \u00B7 ") + title;
}

SiteVisitRecord decodeRecord(const Json &j, double now)
{
    json::object(j);
    SiteVisitRecord r;
    r.request = json::required<SiteVisitRequest>(j, "request");
    r.id = optionalWith<QUuid>(j, "id", decodeUuid).value_or(QUuid::createUuid());
    r.active = json::optional<bool>(j, "active").value_or(true);
    r.visits = json::optional<qint64>(j, "visits").value_or(0);
    r.lastSeenAt = optionalWith<double>(j, "lastSeenAt", decodeDate);
    r.lastVerifiedAt = optionalWith<double>(j, "lastVerifiedAt", decodeDate);
    r.observedAddresses = json::optional<QStringList>(j, "observedAddresses");
    r.recentAddresses = optionalWith<std::map<QString, double>>(j, "recentAddresses", [](const Json &value) {
                            std::map<QString, double> out;
                            json::object(value);
                            for (const auto &[key, date] : value.items())
                                out[QString::fromStdString(key)] = decodeDate(date);
                            return out;
                        }).value_or(std::map<QString, double>());
    r.startedAt = optionalWith<double>(j, "startedAt", decodeDate).value_or(now);
    r.observedAt = optionalWith<double>(j, "observedAt", decodeDate);
    // No page is open yet: every state is kept packed until its page is read again.
    r.pageContents = optionalWith<std::map<QString, StoredPageState>>(j, "pageContents", [](const Json &value) {
                         std::map<QString, StoredPageState> out;
                         json::object(value);
                         for (const auto &[key, state] : value.items()) {
                             StoredPageState &kept = out[QString::fromStdString(key)];
                             kept = StoredPageState(json::object(state));
                             kept.pack();
                         }
                         return out;
                     }).value_or(std::map<QString, StoredPageState>());
    r.serverRuleId = json::optional<QString>(j, "serverRuleId");
    r.serverRevision = json::optional<QString>(j, "serverRevision");
    r.serverOrigin = json::optional<QString>(j, "serverOrigin");
    r.dirty = json::optional<bool>(j, "dirty").value_or(false);
    return r;
}

namespace {

// A record's fields, with its page contents, when it has any, as a null in their place.
Json recordFields(const SiteVisitRecord &r)
{
    Json j = Json::object();
    j["id"] = SiteVisitRecord::idText(r.id).toStdString();
    json::put(j, "request", r.request);
    j["active"] = r.active;
    j["visits"] = r.visits;
    if (r.lastSeenAt)
        j["lastSeenAt"] = toReferenceSeconds(*r.lastSeenAt);
    if (r.lastVerifiedAt)
        j["lastVerifiedAt"] = toReferenceSeconds(*r.lastVerifiedAt);
    json::put(j, "observedAddresses", r.observedAddresses);
    if (!r.recentAddresses.empty()) {
        Json memory = Json::object();
        for (const auto &[address, date] : r.recentAddresses)
            memory[address.toStdString()] = toReferenceSeconds(date);
        j["recentAddresses"] = std::move(memory);
    }
    j["startedAt"] = toReferenceSeconds(r.startedAt);
    if (r.observedAt)
        j["observedAt"] = toReferenceSeconds(*r.observedAt);
    if (!r.pageContents.empty())
        j["pageContents"] = nullptr;
    json::put(j, "serverRuleId", r.serverRuleId);
    json::put(j, "serverRevision", r.serverRevision);
    json::put(j, "serverOrigin", r.serverOrigin);
    if (r.dirty)
        j["dirty"] = true;
    return j;
}

// Writes an object's members as `json::dump` does, but the value of `key`, written by `value`. The closed
// pages' states are written straight from their packed form this way, so that a save does not build
// every one of them as a tree.
void dumpWith(QByteArray &out, const Json &object, const std::string &key, const std::function<void(QByteArray &)> &value)
{
    out += '{';
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        out += json::dump(Json(it.key()));
        out += ':';
        if (it.key() == key)
            value(out);
        else
            out += json::dump(it.value());
    }
    out += '}';
}

void dumpRecord(QByteArray &out, const SiteVisitRecord &r)
{
    const Json fields = recordFields(r);
    if (r.pageContents.empty()) {
        out += json::dump(fields);
        return;
    }
    dumpWith(out, fields, "pageContents", [&r](QByteArray &pages) {
        pages += '{';
        bool first = true;
        for (const auto &[page, state] : r.pageContents) {
            if (!first)
                pages += ',';
            first = false;
            pages += json::dump(Json(page.toStdString()));
            pages += ':';
            pages += state.storedText();
        }
        pages += '}';
    });
}

} // namespace

Json toJson(const SiteVisitRecord &r)
{
    Json j = recordFields(r);
    if (!r.pageContents.empty()) {
        Json pages = Json::object();
        for (const auto &[page, state] : r.pageContents)
            pages[page.toStdString()] = state.stored();
        j["pageContents"] = std::move(pages);
    }
    return j;
}

void fromJson(const Json &j, SiteVisitEvent &event)
{
    json::object(j);
    event.id = optionalWith<QUuid>(j, "id", decodeUuid).value_or(QUuid());
    if (event.id.isNull())
        throw DecodeError("id", "missing");
    event.host = json::required<QString>(j, "host");
    event.date = fromReferenceSeconds(json::required<double>(j, "date"));
    event.title = json::optional<QString>(j, "title");
}

Json toJson(const SiteVisitEvent &event)
{
    Json j = Json::object();
    j["id"] = SiteVisitRecord::idText(event.id).toStdString();
    j["host"] = event.host.toStdString();
    j["date"] = toReferenceSeconds(event.date);
    if (event.title)
        j["title"] = event.title->toStdString();
    return j;
}

SiteVisitSavedState SiteVisitSavedState::decode(const QString &text, double now)
{
    const Json document = json::parse(text.toUtf8());
    json::object(document);
    const Json records = json::required<Json>(document, "records");
    const Json history = json::required<Json>(document, "history");
    if (!records.is_array())
        throw DecodeError("records", "not an array");
    if (!history.is_array())
        throw DecodeError("history", "not an array");
    SiteVisitSavedState state;
    for (const Json &entry : records) {
        try {
            state.records.append(decodeRecord(entry, now));
        } catch (const DecodeError &error) {
            HKW_WARN("observations") << "a saved watcher of this computer could not be read and is kept aside:"
                                     << QString::fromStdString(error.path()) << QString::fromStdString(error.reason());
            state.unreadable.append(entry);
        }
    }
    for (const Json &entry : history) {
        try {
            state.history.append(json::decode<SiteVisitEvent>(entry));
        } catch (const DecodeError &error) {
            HKW_WARN("observations") << "a saved visit of this computer could not be read and is kept aside:"
                                     << QString::fromStdString(error.path()) << QString::fromStdString(error.reason());
            state.unreadableHistory.append(entry);
        }
    }
    state.visualWidened = json::optional<bool>(document, "visualWidened");
    state.textRulesChecked = json::optional<bool>(document, "textRulesChecked");
    return state;
}

QString SiteVisitSavedState::encode() const
{
    Json events = Json::array();
    for (const SiteVisitEvent &event : history)
        events.push_back(toJson(event));
    for (const Json &entry : unreadableHistory)
        events.push_back(entry);
    Json j = Json::object();
    j["records"] = nullptr;
    j["history"] = std::move(events);
    json::put(j, "visualWidened", visualWidened);
    json::put(j, "textRulesChecked", textRulesChecked);
    QByteArray out;
    dumpWith(out, j, "records", [this](QByteArray &list) {
        list += '[';
        bool first = true;
        const auto next = [&] {
            if (!first)
                list += ',';
            first = false;
        };
        for (const SiteVisitRecord &record : records) {
            next();
            dumpRecord(list, record);
        }
        for (const Json &entry : unreadable) {
            next();
            list += json::dump(entry);
        }
        list += ']';
    });
    return QString::fromUtf8(out);
}
