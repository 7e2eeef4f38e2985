#pragma once

#include "account/ProtectedKeychainStore.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>
#include <memory>
#include <optional>

// Protected storage in memory for app-model tests: it records every write, and can be made unavailable or
// made to fail one chosen write.
struct Vault
{
    QMap<QString, QString> values;
    QStringList writes;
    int failAtWrite = -1; // the write (0-based) that fails
    bool unavailable = false;
};

inline QCoro::Task<ProtectedKeychainStore::ReadResult> readVault(std::shared_ptr<Vault> vault, QString key)
{
    if (vault->unavailable)
        co_return ProtectedKeychainStore::ReadResult::unavailable();
    if (!vault->values.contains(key))
        co_return ProtectedKeychainStore::ReadResult::missing();
    co_return ProtectedKeychainStore::ReadResult::value(vault->values.value(key));
}

inline QCoro::Task<bool> writeVault(std::shared_ptr<Vault> vault, std::optional<QString> value, QString key)
{
    const int index = int(vault->writes.size());
    vault->writes.append((value ? QStringLiteral("set ") : QStringLiteral("remove ")) + key);
    if (index == vault->failAtWrite || vault->unavailable)
        co_return false;
    if (value)
        vault->values.insert(key, *value);
    else
        vault->values.remove(key);
    co_return true;
}
