#pragma once

#include "account/KeychainInteractionGate.h"
#include "account/ProtectedKeychainStore.h"
#include "storage-helper/StorageReply.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

class QDateTime;
class QThreadPool;

// The process's one protected store and the lock around it. Every user locks `storage().lock`, makes
// one store call and unlocks; the lock stays held while the storage helper runs (up to about 10 s
// silently, 120 s when the user may be asked), so the main thread should prefer the awaitable
// operations below, which do exactly that on the storage worker thread.
namespace Keychain {

class LockedStore
{
public:
    LockedStore();

    std::mutex lock;
    KeychainInteractionGate interaction;
    ProtectedKeychainStore store;
};

// The shared store, made on first use.
LockedStore &storage();

// The user asked to try again: the next failing silent operation may ask the user once, and the store
// forgets its cached failure.
void retryDeniedAccess();

// The retry of denied access as the app model runs it, each step on the storage worker and awaited, so
// that the main thread never waits for the lock: first retryDeniedAccess(), and when the retry has ended
// no further prompting.
QCoro::Task<void> beginRetry();
QCoro::Task<void> endRetry();
// A retry nobody asked for (the keyring was unlocked again): the store forgets its cached failure, and
// nobody is prompted.
QCoro::Task<void> beginQuietRetry();

// One store operation under the lock, run on the storage worker thread (one thread: the operations are
// serialised) and awaited by the caller.
QCoro::Task<ProtectedKeychainStore::ReadResult> read(QString key);
QCoro::Task<bool> set(std::optional<QString> value, QString key);

// The protected item cannot be decoded: it is kept under the account `account` instead (see
// setAsideAccount), and the store starts again from an empty snapshot, written at once. False when the
// item could not be set aside (the store is as it was then) or the empty snapshot not written.
QCoro::Task<bool> setAside(QString account);
// The account an unreadable item set aside at `when` is kept under: "protected-state-v1 set aside
// 2026-12-18T10:15:00Z".
QString setAsideAccount(const QDateTime &when);

// The storage worker: one thread.
QThreadPool &worker();

// The end of protected work, when the program quits and before its objects go: from here on new work is
// refused (a read answers unavailable, a write false), the work already taken is waited for, up to
// `bound`, and then no storage helper starts any more; a helper still running at the bound is ended and
// its operation fails. False when something had to be ended. For good; call it from the main thread once
// the quit's own writes were awaited.
bool close(std::chrono::milliseconds bound);

// The item functions the shared store works on; the caller holds the lock.
ProtectedKeychainStore::ReadResult readItem(const QString &account);
bool writeItem(const QString &account, const QString &text);
// The program's older items (service "app.harkwell.macos"), read through the helper for carrying them over.
ProtectedKeychainStore::ReadResult readLegacyItem(const QString &account);
// One request to the storage helper through the interaction gate; the last reply.
StorageReply helper(const QString &operation, std::optional<QString> value);

inline constexpr const char *migratedKey = "hkw.protectedStorageHelperMigrated";

} // namespace Keychain
