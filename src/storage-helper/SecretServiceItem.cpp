#include "storage-helper/SecretServiceItem.h"

#include "storage-helper/StorageReply.h"

#include <libsecret/secret.h>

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
    // Creating an item in a locked collection would ask the user to unlock it.
    auto *proxy = G_DBUS_PROXY(m_connection);
    GVariant *locked = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), "/org/freedesktop/secrets/aliases/default",
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!locked)
        return false;
    GVariant *flag = nullptr;
    g_variant_get(locked, "(v)", &flag);
    const bool open = g_variant_is_of_type(flag, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(flag);
    g_variant_unref(flag);
    g_variant_unref(locked);
    if (!open)
        return false;
    GHashTable *attributes = attributesOf(m_service, m_account);
    SecretValue *value = secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    const bool done = secret_service_store_sync(static_cast<SecretService *>(m_connection), nullptr, attributes,
                                                SECRET_COLLECTION_DEFAULT, m_service.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    return done;
}

std::int32_t SecretServiceItem::store(const std::string &data)
{
    // The usual case in two calls: the default collection is there and open, and the item is created or
    // its secret replaced. Anything else (a locked or missing collection, a prompt) takes the long way,
    // which tells the cases apart and may ask the user.
    if (!m_interactionAllowed && replace(data))
        return KeychainStatus::success;
    std::int32_t status = update(data);
    if (status == KeychainStatus::itemNotFound)
        status = add(data);
    return status;
}
