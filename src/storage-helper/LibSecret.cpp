#include "storage-helper/LibSecret.h"

#include <dlfcn.h>

namespace {

const LibSecret *load()
{
    // Never unloaded: the library's types stay registered with GLib for the life of the process.
    void *library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static LibSecret table;
    bool complete = true;
#define HKW_LIBSECRET_RESOLVE(name)                                                                                \
    table.name = reinterpret_cast<decltype(table.name)>(::dlsym(library, #name));                                  \
    complete = complete && table.name;
    HKW_LIBSECRET_ENTRY_POINTS(HKW_LIBSECRET_RESOLVE)
#undef HKW_LIBSECRET_RESOLVE
    return complete ? &table : nullptr;
}

} // namespace

const LibSecret *libSecret()
{
    static const LibSecret *const loaded = load();
    return loaded;
}
