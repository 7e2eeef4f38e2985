#pragma once

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

// The system's libsecret, loaded when first needed rather than with the program: a write that never
// asks the user does without it, and so does not pay for loading it and GLib.
#define HKW_LIBSECRET_ENTRY_POINTS(X)                                                                              \
    X(g_error_free)                                                                                                \
    X(g_hash_table_insert)                                                                                         \
    X(g_hash_table_new)                                                                                            \
    X(g_hash_table_unref)                                                                                          \
    X(g_list_append)                                                                                               \
    X(g_list_free)                                                                                                 \
    X(g_list_free_full)                                                                                            \
    X(g_object_ref)                                                                                                \
    X(g_object_unref)                                                                                              \
    X(g_str_equal)                                                                                                 \
    X(g_str_hash)                                                                                                  \
    X(secret_collection_create_sync)                                                                               \
    X(secret_collection_for_alias_sync)                                                                            \
    X(secret_collection_get_locked)                                                                                \
    X(secret_collection_search_sync)                                                                               \
    X(secret_error_get_quark)                                                                                      \
    X(secret_item_create_sync)                                                                                     \
    X(secret_item_get_secret)                                                                                      \
    X(secret_item_load_secret_sync)                                                                                \
    X(secret_item_set_attributes_sync)                                                                             \
    X(secret_item_set_secret_sync)                                                                                 \
    X(secret_service_get_sync)                                                                                     \
    X(secret_service_unlock_sync)                                                                                  \
    X(secret_value_get)                                                                                            \
    X(secret_value_new)                                                                                            \
    X(secret_value_unref)

// The entry points used, each resolved from libsecret-1.so.0 (and the GLib it brings).
struct LibSecret
{
#define HKW_LIBSECRET_FIELD(name) decltype(&::name) name = nullptr;
    HKW_LIBSECRET_ENTRY_POINTS(HKW_LIBSECRET_FIELD)
#undef HKW_LIBSECRET_FIELD
};

// The table, loaded and resolved on the first call (from any thread); null when the library or one of
// its entry points is missing, then and at every later call.
const LibSecret *libSecret();
