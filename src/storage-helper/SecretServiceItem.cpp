#include "storage-helper/SecretServiceItem.h"

#include "storage-helper/LibSecret.h"
#include "storage-helper/StorageReply.h"

namespace {

// Loaded by connect(), which every operation goes through first.
const LibSecret &lib()
{
    return *libSecret();
}

std::int32_t statusOf(GError *error)
{
    std::int32_t status = KeychainStatus::notAvailable;
    if (error && error->domain == lib().secret_error_get_quark() && error->code == SECRET_ERROR_IS_LOCKED)
        status = KeychainStatus::interactionNotAllowed;
    if (error)
        lib().g_error_free(error);
    return status;
}

// The table holds the strings as they are: it must not outlive them.
GHashTable *attributesOf(const std::string &service, const std::string &account)
{
    GHashTable *attributes = lib().g_hash_table_new(lib().g_str_hash, lib().g_str_equal);
    lib().g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service.c_str()));
    lib().g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account.c_str()));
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
        lib().g_object_unref(m_collection);
    if (m_connection)
        lib().g_object_unref(m_connection);
}

std::int32_t SecretServiceItem::connect()
{
    if (!libSecret())
        return KeychainStatus::notAvailable;
    if (!m_connection) {
        GError *error = nullptr;
        m_connection = lib().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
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
        m_collection = lib().secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                        nullptr, &error);
        if (error)
            return statusOf(error);
        if (!m_collection) {
            if (!m_interactionAllowed)
                return KeychainStatus::interactionRequired;
            // Making the default collection asks the user for its password.
            m_collection = lib().secret_collection_create_sync(service, "Login", SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
            if (!m_collection) {
                if (error)
                    lib().g_error_free(error);
                return KeychainStatus::authFailed;
            }
        }
    }
    auto *collection = static_cast<SecretCollection *>(m_collection);
    if (lib().secret_collection_get_locked(collection)) {
        if (!m_interactionAllowed)
            return KeychainStatus::interactionNotAllowed;
        GList *objects = lib().g_list_append(nullptr, collection);
        GList *unlocked = nullptr;
        const gint count = lib().secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
        lib().g_list_free(objects);
        lib().g_list_free_full(unlocked, lib().g_object_unref);
        if (error)
            return statusOf(error);
        if (count < 1 || lib().secret_collection_get_locked(collection))
            return KeychainStatus::authFailed; // the prompt was dismissed
    }
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::search(bool all, void **found)
{
    *found = nullptr;
    if (const std::int32_t status = open(); status != KeychainStatus::success)
        return status;
    GError *error = nullptr;
    GHashTable *attributes = attributesOf(m_service, m_account);
    GList *items = lib().secret_collection_search_sync(static_cast<SecretCollection *>(m_collection), nullptr, attributes,
                                                 all ? SECRET_SEARCH_ALL : SECRET_SEARCH_NONE, nullptr, &error);
    lib().g_hash_table_unref(attributes);
    if (error) {
        lib().g_list_free_full(items, lib().g_object_unref);
        return statusOf(error);
    }
    if (!items)
        return KeychainStatus::itemNotFound;
    *found = items;
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::find(void **found)
{
    void *items = nullptr;
    const std::int32_t status = search(false, &items);
    *found = nullptr;
    if (status != KeychainStatus::success)
        return status;
    auto *list = static_cast<GList *>(items);
    *found = (lib().g_object_ref)(list->data); // past GLib's macro of that name
    lib().g_list_free_full(list, lib().g_object_unref);
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::copyData(std::string &data)
{
    // The usual case without libsecret: the default collection is open and holds the item. Anything else
    // takes the long way, which tells the cases apart and may ask the user.
    if (!m_interactionAllowed) {
        const bool read = m_silent.read(m_service, m_account, data);
        m_silent.close();
        if (read)
            return KeychainStatus::success;
    }
    void *found = nullptr;
    if (const std::int32_t status = find(&found); status != KeychainStatus::success)
        return status;
    auto *item = static_cast<SecretItem *>(found);
    GError *error = nullptr;
    std::int32_t status = KeychainStatus::success;
    if (!lib().secret_item_load_secret_sync(item, nullptr, &error)) {
        status = statusOf(error);
    } else if (SecretValue *value = lib().secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar *bytes = lib().secret_value_get(value, &length);
        data.assign(bytes, length);
        lib().secret_value_unref(value);
    } else {
        data.clear();
    }
    lib().g_object_unref(item);
    return status;
}

std::int32_t SecretServiceItem::update(const std::string &data)
{
    void *found = nullptr;
    if (const std::int32_t status = find(&found); status != KeychainStatus::success)
        return status;
    auto *item = static_cast<SecretItem *>(found);
    SecretValue *value = lib().secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    const bool done = lib().secret_item_set_secret_sync(item, value, nullptr, &error);
    lib().secret_value_unref(value);
    lib().g_object_unref(item);
    return done ? KeychainStatus::success : statusOf(error);
}

std::int32_t SecretServiceItem::add(const std::string &data)
{
    if (const std::int32_t status = open(); status != KeychainStatus::success)
        return status;
    GHashTable *attributes = attributesOf(m_service, m_account);
    SecretValue *value = lib().secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    SecretItem *item = lib().secret_item_create_sync(static_cast<SecretCollection *>(m_collection), nullptr, attributes,
                                               m_service.c_str(), value, SECRET_ITEM_CREATE_NONE,
                                               nullptr, &error);
    lib().secret_value_unref(value);
    lib().g_hash_table_unref(attributes);
    if (!item)
        return statusOf(error);
    lib().g_object_unref(item);
    return KeychainStatus::success;
}

std::int32_t SecretServiceItem::store(const std::string &data)
{
    // The usual case in one call: the default collection is there and open, and the item is created or
    // its secret replaced. Anything else (a locked or missing collection, a prompt) takes the long way,
    // which tells the cases apart and may ask the user.
    if (!m_interactionAllowed) {
        const bool written = m_silent.replace(m_service, m_account, m_service, data);
        m_silent.close();
        if (written)
            return KeychainStatus::success;
    }
    std::int32_t status = update(data);
    if (status == KeychainStatus::itemNotFound)
        status = add(data);
    return status;
}

std::int32_t SecretServiceItem::setAside(const std::string &account)
{
    void *found = nullptr;
    std::int32_t status = search(true, &found);
    if (status != KeychainStatus::success)
        return status;
    auto *items = static_cast<GList *>(found);
    GError *error = nullptr;
    GHashTable *renamed = attributesOf(m_service, account);
    for (GList *it = items; it && status == KeychainStatus::success; it = it->next) {
        if (!lib().secret_item_set_attributes_sync(static_cast<SecretItem *>(it->data), nullptr, renamed, nullptr, &error))
            status = statusOf(error);
    }
    lib().g_hash_table_unref(renamed);
    lib().g_list_free_full(items, lib().g_object_unref);
    return status;
}
