#include "sitevisits/SiteVisitRecord.h"

#include "platform/JsonFields.h"
#include "platform/Log.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

constexpr double referenceOffset = 978'307'200.0; // 2001-01-01 00:00:00 UTC in seconds since 1970

// The saved state's two lists, each checked to be an array once both are found.
struct SavedLists
{
    Json records;
    Json history;
};

// An identifier as stored: upper-case text of 36 characters when written; any case when read.
struct StoredUuid
{
    static QUuid decode(const Json &json)
    {
        const QString text = json::decode<QString>(json);
        const QUuid id = QUuid::fromString(text);
        if (id.isNull() || text.size() != 36)
            throw DecodeError({}, "not a UUID");
        return id;
    }
    static Json encode(const QUuid &id) { return SiteVisitRecord::idText(id).toStdString(); }
};

// The announced addresses and when: an object of dates. A bad date is reported at the object.
struct RecentAddresses
{
    static std::map<QString, double> decode(const Json &value)
    {
        std::map<QString, double> out;
        json::object(value);
        for (const auto &[key, date] : value.items())
            out[QString::fromStdString(key)] = ReferenceSeconds::decode(date);
        return out;
    }
    static Json encode(const std::map<QString, double> &memory)
    {
        Json out = Json::object();
        for (const auto &[address, date] : memory)
            out[address.toStdString()] = toReferenceSeconds(date);
        return out;
    }
};

// Every page's own state, an object keyed by page.
struct PageContents
{
    // No page is open yet: every state is kept packed until its page is read again.
    static std::map<QString, StoredPageState> decode(const Json &value)
    {
        std::map<QString, StoredPageState> out;
        json::object(value);
        for (const auto &[key, state] : value.items()) {
            StoredPageState &kept = out[QString::fromStdString(key)];
            kept = StoredPageState(json::object(state));
            kept.pack();
        }
        return out;
    }
    static Json encode(const std::map<QString, StoredPageState> &pages)
    {
        Json out = Json::object();
        for (const auto &[page, state] : pages)
            out[page.toStdString()] = state.stored();
        return out;
    }
};

using Record = SiteVisitRecord;

// A record's fields in four parts: the request is read before the identifier, whose key is written
// first, and the saved state streams the page contents in their place.
constexpr auto idField = json::field<StoredUuid>("id", &Record::id).orElse(&QUuid::createUuid);
constexpr auto requestField = json::field("request", &Record::request);

// From "active" to "observedAt"; `now` is the start of a record read without one.
auto progressFields(double now)
{
    return json::fields(
        json::field("active", &Record::active).orElse(true),
        json::field("visits", &Record::visits).orElse(qint64(0)),
        json::field<ReferenceSeconds>("lastSeenAt", &Record::lastSeenAt),
        json::field<ReferenceSeconds>("lastVerifiedAt", &Record::lastVerifiedAt),
        json::field("observedAddresses", &Record::observedAddresses),
        json::field<RecentAddresses>("recentAddresses", &Record::recentAddresses)
            .orElse([] { return std::map<QString, double>(); })
            .omittedAtFallback(),
        json::field<ReferenceSeconds>("startedAt", &Record::startedAt).orElse([now] { return now; }),
        json::field<ReferenceSeconds>("observedAt", &Record::observedAt));
}

constexpr auto pageContentsField = json::field<PageContents>("pageContents", &Record::pageContents)
                                       .orElse([] { return std::map<QString, StoredPageState>(); })
                                       .omittedAtFallback();

constexpr auto linkFields = json::fields(
    json::field("serverRuleId", &Record::serverRuleId),
    json::field("serverRevision", &Record::serverRevision),
    json::field("serverOrigin", &Record::serverOrigin),
    json::field("dirty", &Record::dirty).orElse(false).omittedAtFallback());

// Writing needs no clock.
constexpr double noClock = 0;

constexpr auto eventFields = json::fields(
    json::field<StoredUuid>("id", &SiteVisitEvent::id).orElse([]() -> QUuid { throw DecodeError({}, "missing"); }),
    json::field("host", &SiteVisitEvent::host),
    json::field<ReferenceSeconds>("date", &SiteVisitEvent::date),
    json::field("title", &SiteVisitEvent::title));

constexpr auto savedListsFields = json::fields(
    json::field("records", &SavedLists::records),
    json::field("history", &SavedLists::history));

constexpr auto savedFlagsFields = json::fields(
    json::field("visualWidened", &SiteVisitSavedState::visualWidened),
    json::field("textRulesChecked", &SiteVisitSavedState::textRulesChecked));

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
    SiteVisitRecord r;
    json::readFields(j, r,
                     std::tuple_cat(json::fields(requestField, idField), progressFields(now), json::fields(pageContentsField),
                                    linkFields));
    return r;
}

namespace {

// A record's fields, with its page contents, when it has any, as a null in their place.
Json recordFields(const SiteVisitRecord &r)
{
    Json j = json::writeFields(r, json::fields(idField, requestField));
    json::writeFields(j, r, progressFields(noClock));
    if (!r.pageContents.empty())
        j["pageContents"] = nullptr;
    json::writeFields(j, r, linkFields);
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
    return json::writeFields(r, std::tuple_cat(json::fields(idField, requestField), progressFields(noClock),
                                               json::fields(pageContentsField), linkFields));
}

void fromJson(const Json &j, SiteVisitEvent &event)
{
    json::readFields(j, event, eventFields);
}

Json toJson(const SiteVisitEvent &event)
{
    return json::writeFields(event, eventFields);
}

SiteVisitSavedState SiteVisitSavedState::decode(const QString &text, double now)
{
    const Json document = json::parse(text.toUtf8());
    SavedLists lists;
    json::readFields(document, lists, savedListsFields);
    if (!lists.records.is_array())
        throw DecodeError("records", "not an array");
    if (!lists.history.is_array())
        throw DecodeError("history", "not an array");
    SiteVisitSavedState state;
    for (const Json &entry : lists.records) {
        try {
            state.records.append(decodeRecord(entry, now));
        } catch (const DecodeError &error) {
            HKW_WARN("observations") << "a saved watcher of this computer could not be read and is kept aside:"
                                     << QString::fromStdString(error.path()) << QString::fromStdString(error.reason());
            state.unreadable.append(entry);
        }
    }
    for (const Json &entry : lists.history) {
        try {
            state.history.append(json::decode<SiteVisitEvent>(entry));
        } catch (const DecodeError &error) {
            HKW_WARN("observations") << "a saved visit of this computer could not be read and is kept aside:"
                                     << QString::fromStdString(error.path()) << QString::fromStdString(error.reason());
            state.unreadableHistory.append(entry);
        }
    }
    json::readFields(document, state, savedFlagsFields);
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
    json::writeFields(j, *this, savedFlagsFields);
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
