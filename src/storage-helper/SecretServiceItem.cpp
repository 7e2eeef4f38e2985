#include "storage-helper/SecretServiceItem.h"

#include "storage-helper/StorageReply.h"

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <string_view>

namespace {

std::int32_t statusOf(GError *error)
{
    std::int32_t status = KeychainStatus::notAvailable;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = KeychainStatus::interactionNotAllowed;
    g_clear_error(&error);
    return status;
}

GHashTable *attributesOf(const std::string &service, const std::string &account)
{
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account.c_str()));
    return attributes;
}

} // namespace

SecretServiceItem::SecretServiceItem(std::string service, std::string account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{
}

SecretServiceItem::~SecretServiceItem()
{
    if (m_collection)
        g_object_unref(m_collection);
    if (m_connection)
        g_object_unref(m_connection);
}

std::int32_t SecretServiceItem::connect()
{
    if (!m_connection) {
        GError *error = nullptr;
        m_connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!m_connection)
            return statusOf(error);
    }
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::open()
{
    if (const std::int32_t status = connect(); status != KeychainStatus::success)
        return status;
    GError *error = nullptr;
    auto *service = static_cast<SecretService *>(m_connection);
    if (!m_collection) {
        m_collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                        nullptr, &error);
        if (error)
            return statusOf(error);
        if (!m_collection) {
            if (!m_interactionAllowed)
                return KeychainStatus::interactionRequired;
            // Making the default collection asks the user for its password.
            m_collection = secret_collection_create_sync(service, "Login", SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
            if (!m_collection) {
                g_clear_error(&error);
                return KeychainStatus::authFailed;
            }
        }
    }
    auto *collection = static_cast<SecretCollection *>(m_collection);
    if (secret_collection_get_locked(collection)) {
        if (!m_interactionAllowed)
            return KeychainStatus::interactionNotAllowed;
        GList *objects = g_list_append(nullptr, collection);
        GList *unlocked = nullptr;
        const gint count = secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
        g_list_free(objects);
        g_list_free_full(unlocked, g_object_unref);
        if (error)
            return statusOf(error);
        if (count < 1 || secret_collection_get_locked(collection))
            return KeychainStatus::authFailed; // the prompt was dismissed
    }
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::find(void **found)
{
    *found = nullptr;
    if (const std::int32_t status = open(); status != KeychainStatus::success)
        return status;
    GError *error = nullptr;
    GHashTable *attributes = attributesOf(m_service, m_account);
    GList *items = secret_collection_search_sync(static_cast<SecretCollection *>(m_collection), nullptr, attributes,
                                                 SECRET_SEARCH_NONE, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return statusOf(error);
    }
    if (!items)
        return KeychainStatus::itemNotFound;
    *found = g_object_ref(items->data);
    g_list_free_full(items, g_object_unref);
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::copyData(std::string &data)
{
    void *found = nullptr;
    if (const std::int32_t status = find(&found); status != KeychainStatus::success)
        return status;
    auto *item = static_cast<SecretItem *>(found);
    GError *error = nullptr;
    std::int32_t status = KeychainStatus::success;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        status = statusOf(error);
    } else if (SecretValue *value = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        data.assign(bytes, length);
        secret_value_unref(value);
    } else {
        data.clear();
    }
    g_object_unref(item);
    return status;
}

std::int32_t SecretServiceItem::update(const std::string &data)
{
    void *found = nullptr;
    if (const std::int32_t status = find(&found); status != KeychainStatus::success)
        return status;
    auto *item = static_cast<SecretItem *>(found);
    SecretValue *value = secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    const bool done = secret_item_set_secret_sync(item, value, nullptr, &error);
    secret_value_unref(value);
    g_object_unref(item);
    return done ? KeychainStatus::success : statusOf(error);
}

std::int32_t SecretServiceItem::add(const std::string &data)
{
    if (const std::int32_t status = open(); status != KeychainStatus::success)
        return status;
    GHashTable *attributes = attributesOf(m_service, m_account);
    SecretValue *value = secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    SecretItem *item = secret_item_create_sync(static_cast<SecretCollection *>(m_collection), nullptr, attributes,
                                               m_service.c_str(), value, SECRET_ITEM_CREATE_NONE,
                                               nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!item)
        return statusOf(error);
    g_object_unref(item);
    return KeychainStatus::success;
}

bool SecretServiceItem::replace(const std::string &data)
{
    if (connect() != KeychainStatus::success)
        return false;
    // The call libsecret makes to store an item (same label, attributes and content type), made here so
    // that it never runs a prompt: a locked collection refuses it, or answers with a prompt, which is
    // dismissed unseen.
    auto *service = static_cast<SecretService *>(m_connection);
    SecretValue *value = secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GVariant *secret = secret_service_encode_dbus_secret(service, value);
    secret_value_unref(value);
    if (!secret)
        return false;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", m_service.c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", m_account.c_str());
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string(m_service.c_str()));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", g_variant_builder_end(&attributes));

    GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    const gchar *name = g_dbus_proxy_get_name(G_DBUS_PROXY(service));
    GVariant *created = g_dbus_connection_call_sync(
        bus, name, "/org/freedesktop/secrets/aliases/default", "org.freedesktop.Secret.Collection", "CreateItem",
        g_variant_new("(a{sv}@(oayays)b)", &properties, secret, TRUE), G_VARIANT_TYPE("(oo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!created)
        return false;
    const gchar *prompt = nullptr;
    g_variant_get(created, "(&o&o)", nullptr, &prompt);
    const bool done = std::string_view(prompt) == "/";
    if (!done) {
        GVariant *dismissed = g_dbus_connection_call_sync(bus, name, prompt, "org.freedesktop.Secret.Prompt", "Dismiss",
                                                          nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (dismissed)
            g_variant_unref(dismissed);
    }
    g_variant_unref(created);
    return done;
}

std::int32_t SecretServiceItem::store(const std::string &data)
{
    // The usual case in one call: the default collection is there and open, and the item is created or
    // its secret replaced. Anything else (a locked or missing collection, a prompt) takes the long way,
    // which tells the cases apart and may ask the user.
    if (!m_interactionAllowed && replace(data))
        return KeychainStatus::success;
    std::int32_t status = update(data);
    if (status == KeychainStatus::itemNotFound)
        status = add(data);
    return status;
}
