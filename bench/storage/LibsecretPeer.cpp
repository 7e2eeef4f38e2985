// The benchmark's peer: a plain libsecret client that stores the bytes it reads on standard input as a
// password of the default collection ("store"), or prints the stored one ("lookup"), under the attributes
// the benchmark gives. Unlike `secret-tool store`, it keeps every byte of a long value.

#include <libsecret/secret.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const SecretSchema schema = {
    "app.harkwell.bench.Peer",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int fail(const char *what, GError *error)
{
    std::fprintf(stderr, "libsecret peer: %s: %s\n", what, error ? error->message : "no value");
    if (error)
        g_error_free(error);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "store") != 0 && std::strcmp(argv[1], "lookup") != 0)) {
        std::fprintf(stderr, "usage: %s store|lookup <service> <account>\n", argv[0]);
        return 2;
    }
    GError *error = nullptr;
    if (std::strcmp(argv[1], "store") == 0) {
        std::string value;
        char chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
            value.append(chunk, n);
        if (!secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "bench", value.c_str(), nullptr, &error,
                                        "service", argv[2], "account", argv[3], nullptr))
            return fail("store", error);
        return 0;
    }
    gchar *value = secret_password_lookup_sync(&schema, nullptr, &error, "service", argv[2], "account", argv[3], nullptr);
    if (!value)
        return fail("lookup", error);
    std::fwrite(value, 1, std::strlen(value), stdout);
    secret_password_free(value);
    return 0;
}
