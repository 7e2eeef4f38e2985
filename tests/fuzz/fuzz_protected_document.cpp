// The protected store's document as the Secret Service item hands it back: read, then changed and
// written again.

#include "FuzzSupport.h"

#include "account/ProtectedKeychainStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString item = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<QString> written;
    ProtectedKeychainStore store(
        [&item](const QString &) { return ProtectedKeychainStore::ReadResult::value(item); },
        [&written](const QString &, const QString &text) {
            written = text;
            return true;
        },
        [] { return 0.0; });

    const auto before = store.read(QStringLiteral("refresh-token"));
    if (store.isBlocked()) {
        // A document that does not decode is never overwritten.
        FUZZ_CHECK(!store.set(QStringLiteral("v"), QStringLiteral("k")));
        FUZZ_CHECK(!written);
        return 0;
    }
    FUZZ_CHECK(store.set(QStringLiteral("v"), QStringLiteral("k")));
    if (!written) {
        // Nothing to write: it held the value already.
        FUZZ_CHECK(before.isValue() || store.read(QStringLiteral("k")).text() == QStringLiteral("v"));
        return 0;
    }
    // What was written reads back with the change and everything it held before.
    ProtectedKeychainStore reread([&written](const QString &) { return ProtectedKeychainStore::ReadResult::value(*written); },
                                  [](const QString &, const QString &) { return true; }, [] { return 0.0; });
    FUZZ_CHECK(reread.read(QStringLiteral("k")).text() == QStringLiteral("v"));
    FUZZ_CHECK(reread.read(QStringLiteral("refresh-token")) == before);
    return 0;
}
