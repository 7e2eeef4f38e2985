// The development server's state as documents: the whole of it (state, restore) and one change at a
// time (the journal, apply). Whatever comes back from a document is checked for the shape the routes
// rely on, so that a hand-edited or damaged file is refused at start instead of failing a request later.
#include "DevServer.h"

namespace {

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw DecodeError(what, "not an object");
}

void requireText(const Json &object, const char *key, const char *what, bool optional = false)
{
    const Json *value = member(object, key);
    if (value ? !value->is_string() : !optional)
        throw DecodeError(std::string(what) + "." + key, "not a text");
}

} // namespace

// A listed watcher: {"rule": {"id": …, "delivery": {…}, …}, …}.
void DevServer::checkMonitor(const Json &monitor)
{
    requireObject(monitor, "monitors");
    const Json *rule = member(monitor, "rule");
    if (!rule || !rule->is_object())
        throw DecodeError("monitors.rule", "not an object");
    requireText(*rule, "id", "monitors.rule");
    const Json *delivery = member(*rule, "delivery");
    if (!delivery || !delivery->is_object())
        throw DecodeError("monitors.rule.delivery", "not an object");
    if (const Json *source = member(*rule, "source")) {
        requireObject(*source, "monitors.rule.source");
        if (const Json *device = member(*source, "device"))
            requireObject(*device, "monitors.rule.source.device");
    }
}

namespace {

void checkHistoryItem(const Json &item)
{
    requireObject(item, "history");
    for (const char *key : {"id", "ruleId", "title", "body", "firedAt"})
        requireText(item, key, "history");
    requireText(item, "soundKey", "history", true);
    requireText(item, "urgency", "history", true);
}

void checkSecret(const Json &secret)
{
    requireObject(secret, "secrets");
    requireText(secret, "id", "secrets");
    requireText(secret, "name", "secrets");
}

void checkConnection(const Json &connection)
{
    requireObject(connection, "connections");
    requireText(connection, "id", "connections");
    requireText(connection, "provider", "connections", true);
    requireText(connection, "externalId", "connections", true);
}

// The collections a change names, and how an item of each is checked. The keyed lists hold objects
// found by a text member ("id", or the rule's "id" for watchers); the maps hold values by key.
enum class Kind { keyedList, list, map };
struct Collection
{
    const char *name;
    Kind kind;
    void (*check)(const Json &);
};

void checkAnything(const Json &) {}
void checkList(const Json &value)
{
    if (!value.is_array())
        throw DecodeError("conversations", "not a list");
}
void checkSession(const Json &value)
{
    requireObject(value, "pageSessions");
}
void checkHook(const Json &value)
{
    if (!value.is_string())
        throw DecodeError("hooks", "not a watcher identifier");
}
void checkPreferences(const Json &value)
{
    requireObject(value, "surfacePreferences");
}

constexpr Collection collections[] = {
    {"monitors", Kind::keyedList, DevServer::checkMonitor},
    {"history", Kind::list, checkHistoryItem},
    {"devices", Kind::list, checkAnything},
    {"secrets", Kind::keyedList, checkSecret},
    {"connections", Kind::keyedList, checkConnection},
    {"conversations", Kind::map, checkList},
    {"pageSessions", Kind::map, checkSession},
    {"hooks", Kind::map, checkHook},
    {"surfacePreferences", Kind::map, checkPreferences},
};

const Collection &collectionOf(const Json &change, const char *op)
{
    const Json *name = member(change, op);
    if (name && name->is_string()) {
        for (const Collection &c : collections) {
            if (*name == c.name)
                return c;
        }
    }
    throw DecodeError(op, "not a collection of the state");
}

// A list in the other order.
Json reversed(const Json &list)
{
    Json out = Json::array();
    auto &items = out.get_ref<Json::array_t &>();
    items.reserve(list.size());
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        items.push_back(*it);
    return out;
}

std::string keyOf(const Json &item, const Collection &collection)
{
    const Json &keyed = collection.name == std::string_view("monitors") ? item["rule"] : item;
    return keyed["id"].get<std::string>();
}

} // namespace

Json DevServer::state() const
{
    Json conversations = Json::object();
    for (auto it = m_conversations.cbegin(); it != m_conversations.cend(); ++it)
        conversations[it.key().toStdString()] = it.value();
    Json preferences = Json::object();
    for (auto surface = m_surfacePreferences.cbegin(); surface != m_surfacePreferences.cend(); ++surface) {
        Json rules = Json::object();
        for (auto rule = surface->cbegin(); rule != surface->cend(); ++rule)
            rules[rule.key().toStdString()] = rule.value();
        preferences[surface.key().toStdString()] = std::move(rules);
    }
    return Json{{"monitors", m_monitors},
                {"history", history()},
                {"devices", m_devices},
                {"conversations", std::move(conversations)},
                {"surfacePreferences", std::move(preferences)},
                {"secrets", m_secrets},
                {"connections", m_connections},
                {"pageSessions", m_pageSessions},
                {"hooks", m_hooks}};
}

Json DevServer::history() const
{
    return reversed(m_history);
}

void DevServer::restore(const Json &state)
{
    if (!state.is_object())
        throw DecodeError("", "not an object");
    const auto array = [&state](const char *key, void (*check)(const Json &)) {
        const Json *value = member(state, key);
        if (!value || !value->is_array())
            throw DecodeError(key, "not a list");
        for (std::size_t i = 0; i < value->size(); ++i) {
            try {
                check((*value)[i]);
            } catch (const DecodeError &error) {
                throw DecodeError(error.path() + "[" + std::to_string(i) + "]", error.reason());
            }
        }
        return *value;
    };
    const auto object = [&state](const char *key, void (*check)(const Json &)) {
        const Json *value = member(state, key);
        if (!value || !value->is_object())
            throw DecodeError(key, "not an object");
        for (const auto &[name, item] : value->items())
            check(item);
        return *value;
    };
    Json monitors = array("monitors", checkMonitor);
    Json history = array("history", checkHistoryItem);
    Json devices = array("devices", checkAnything);
    Json secrets = array("secrets", checkSecret);
    Json connections = array("connections", checkConnection);
    Json pageSessions = object("pageSessions", checkSession);
    Json hooks = object("hooks", checkHook);
    const Json savedConversations = object("conversations", checkList);
    const Json savedPreferences = object("surfacePreferences", [](const Json &rules) {
        requireObject(rules, "surfacePreferences");
        for (const auto &[rule, preference] : rules.items())
            checkPreferences(preference);
    });
    QHash<QString, Json> conversations;
    for (const auto &[rule, turns] : savedConversations.items())
        conversations.insert(QString::fromStdString(rule), turns);
    QHash<QString, QMap<QString, Json>> preferences;
    for (const auto &[surface, rules] : savedPreferences.items()) {
        for (const auto &[rule, preference] : rules.items())
            preferences[QString::fromStdString(surface)].insert(QString::fromStdString(rule), preference);
    }
    m_monitors = std::move(monitors);
    m_history = reversed(history);
    m_devices = std::move(devices);
    m_secrets = std::move(secrets);
    m_connections = std::move(connections);
    m_pageSessions = std::move(pageSessions);
    m_hooks = std::move(hooks);
    m_conversations = std::move(conversations);
    m_surfacePreferences = std::move(preferences);
}

void DevServer::keepJournal(bool keep)
{
    m_keepJournal = keep;
    if (!keep)
        m_journal.clear();
}

QList<Json> DevServer::takeJournal()
{
    return std::exchange(m_journal, {});
}

void DevServer::note(Json change)
{
    if (m_keepJournal)
        m_journal.append(std::move(change));
}

void DevServer::noteRule(const QString &id)
{
    if (!m_keepJournal)
        return;
    for (const Json &monitor : m_monitors) {
        if (monitor["rule"]["id"] == id.toStdString()) {
            note(Json{{"put", "monitors"}, {"value", monitor}});
            return;
        }
    }
}

void DevServer::apply(const Json &change)
{
    if (!change.is_object())
        throw DecodeError("", "not a change");
    const char *op = change.contains("put") ? "put" : change.contains("drop") ? "drop" : change.contains("add") ? "add" : nullptr;
    if (!op)
        throw DecodeError("", "not a change");
    const Collection &collection = collectionOf(change, op);
    const Json *value = member(change, "value");
    const Json *key = member(change, "key");
    const std::string_view name = collection.name;
    if (std::string_view(op) != "drop") {
        if (!value)
            throw DecodeError("value", "missing");
        collection.check(*value);
    }

    if (collection.kind == Kind::list) {
        if (std::string_view(op) != "add")
            throw DecodeError(op, "a list only grows");
        (name == "history" ? m_history : m_devices).push_back(*value);
        return;
    }
    if (collection.kind == Kind::keyedList) {
        Json &list = name == "monitors" ? m_monitors : name == "secrets" ? m_secrets : m_connections;
        if (std::string_view(op) == "add")
            throw DecodeError(op, "an item of this list has a key");
        if (std::string_view(op) == "drop" && (!key || !key->is_string()))
            throw DecodeError("key", "not a text");
        const std::string wanted = std::string_view(op) == "put" ? keyOf(*value, collection) : key->get<std::string>();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (keyOf(*it, collection) == wanted) {
                if (std::string_view(op) == "put")
                    *it = *value;
                else
                    list.erase(it);
                return;
            }
        }
        if (std::string_view(op) == "put")
            list.push_back(*value);
        return;
    }

    // A map: by a text key, or by (surface, rule) for this computer's preferences.
    if (std::string_view(op) == "add")
        throw DecodeError(op, "an item of this map has a key");
    if (name == "surfacePreferences") {
        if (!key || !key->is_array() || key->size() != 2 || !(*key)[0].is_string() || !(*key)[1].is_string())
            throw DecodeError("key", "not a surface and a rule");
        const QString surface = QString::fromStdString((*key)[0].get<std::string>());
        const QString rule = QString::fromStdString((*key)[1].get<std::string>());
        if (std::string_view(op) == "put")
            m_surfacePreferences[surface].insert(rule, *value);
        else if (m_surfacePreferences.contains(surface))
            m_surfacePreferences[surface].remove(rule);
        return;
    }
    if (!key || !key->is_string())
        throw DecodeError("key", "not a text");
    const std::string text = key->get<std::string>();
    if (name == "conversations") {
        if (std::string_view(op) == "put")
            m_conversations.insert(QString::fromStdString(text), *value);
        else
            m_conversations.remove(QString::fromStdString(text));
        return;
    }
    Json &map = name == "pageSessions" ? m_pageSessions : m_hooks;
    if (std::string_view(op) == "put")
        map[text] = *value;
    else
        map.erase(text);
}
