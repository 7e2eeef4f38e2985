#include "account/Keychain.h"

#include "account/StorageHelperClient.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "storage-helper/StorageRequest.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace Keychain {
namespace {

using ReadResult = ProtectedKeychainStore::ReadResult;

std::atomic<bool> closing{false};

// How long the helper run that close() ended may take to give its thread back.
constexpr std::chrono::milliseconds endedRunBound{2000};

void markMigrated()
{
    UserDefaults::standard().setValue(QString::fromLatin1(migratedKey), true);
}

bool migrated()
{
    return UserDefaults::standard().boolean(QString::fromLatin1(migratedKey)).value_or(false);
}

ReadResult readLocked(const QString &key)
{
    std::lock_guard guard(storage().lock);
    return storage().store.read(key);
}

bool setLocked(const std::optional<QString> &value, const QString &key)
{
    std::lock_guard guard(storage().lock);
    return storage().store.set(value, key);
}

} // namespace

LockedStore::LockedStore()
    : store(&Keychain::readItem, &Keychain::writeItem)
{
}

LockedStore &storage()
{
    static LockedStore shared;
    return shared;
}

QThreadPool &worker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        p->setObjectName(QStringLiteral("ProtectedStorage"));
        return p;
    }();
    return *pool;
}

void retryDeniedAccess()
{
    std::lock_guard guard(storage().lock);
    storage().interaction.mayPrompt = true;
    storage().store.unblock();
}

QCoro::Task<void> beginRetry()
{
    co_await QtConcurrent::run(&worker(), &retryDeniedAccess);
}

QCoro::Task<void> beginQuietRetry()
{
    co_await QtConcurrent::run(&worker(), [] {
        std::lock_guard guard(storage().lock);
        storage().store.unblock();
    });
}

QCoro::Task<void> endRetry()
{
    co_await QtConcurrent::run(&worker(), [] {
        std::lock_guard guard(storage().lock);
        storage().interaction.mayPrompt = false;
    });
}

bool close(std::chrono::milliseconds bound)
{
    closing = true;
    if (worker().waitForDone(int(bound.count()))) {
        StorageHelperClient::stopAll(); // whatever still reaches the store starts no helper
        return true;
    }
    HKW_ERROR("ProtectedStorage") << "Protected storage was still busy at quit; its storage helper is ended and the operation is lost";
    StorageHelperClient::stopAll();
    if (!worker().waitForDone(int(endedRunBound.count())))
        HKW_ERROR("ProtectedStorage") << "The protected storage worker did not end at quit";
    return false;
}

bool setAsideUnreadable(const QString &account)
{
    std::lock_guard guard(storage().lock);
    const std::int32_t status = helper(QStringLiteral("set-aside"), account).status;
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
        return false;
    return storage().store.startEmpty();
}

QCoro::Task<bool> setAside(QString account)
{
    co_return co_await QtConcurrent::run(&worker(), &setAsideUnreadable, account);
}

QString setAsideAccount(const QDateTime &when)
{
    return QLatin1String(ProtectedKeychainStore::itemAccount) + QStringLiteral(" set aside ")
        + when.toUTC().toString(Qt::ISODate);
}

QCoro::Task<ReadResult> read(QString key)
{
    if (closing)
        co_return ReadResult::unavailable();
    co_return co_await QtConcurrent::run(&worker(), &readLocked, key);
}

QCoro::Task<bool> set(std::optional<QString> value, QString key)
{
    if (closing) {
        HKW_WARN("ProtectedStorage") << "A protected write came after the quit and is not made";
        co_return false;
    }
    co_return co_await QtConcurrent::run(&worker(), &setLocked, value, key);
}

StorageReply helper(const QString &operation, std::optional<QString> value)
{
    StorageReply reply;
    storage().interaction.perform([&](bool allowInteraction) {
        StorageRequest request;
        request.operation = operation.toStdString();
        if (value)
            request.value = value->toStdString();
        request.allowInteraction = allowInteraction;
        reply = StorageHelperClient::perform(request);
        return reply.status;
    });
    return reply;
}

ReadResult readItem(const QString &account)
{
    if (account != QLatin1String(ProtectedKeychainStore::itemAccount))
        return readLegacyItem(account);
    const StorageReply reply = helper(QStringLiteral("read"), std::nullopt);
    if (reply.status == KeychainStatus::success) {
        markMigrated();
        return reply.value ? ReadResult::value(QString::fromStdString(*reply.value)) : ReadResult::unavailable();
    }
    if (reply.status == KeychainStatus::decode)
        return ReadResult::unreadable();
    if (reply.status != KeychainStatus::itemNotFound)
        return ReadResult::unavailable();
    // Once the item has been used through the helper, its absence means it was lost: never start empty.
    if (migrated())
        return ReadResult::unavailable();
    const ReadResult old = readLegacyItem(account);
    if (!old.isValue())
        return old;
    if (helper(QStringLiteral("write"), old.text()).status != KeychainStatus::success)
        return ReadResult::unavailable();
    markMigrated();
    return old;
}

bool writeItem(const QString &account, const QString &text)
{
    Q_UNUSED(account);
    if (helper(QStringLiteral("write"), text).status != KeychainStatus::success)
        return false;
    markMigrated();
    return true;
}

ReadResult readLegacyItem(const QString &account)
{
    // Through the helper like every other protected read: the application itself never loads the Secret
    // Service's client library.
    const StorageReply reply = helper(QStringLiteral("read-legacy"), account);
    if (reply.status == KeychainStatus::itemNotFound)
        return ReadResult::missing();
    if (reply.status == KeychainStatus::decode)
        return ReadResult::unreadable();
    if (reply.status != KeychainStatus::success || !reply.value)
        return ReadResult::unavailable();
    return ReadResult::value(QString::fromStdString(*reply.value));
}

} // namespace Keychain
