#pragma once

#include "account/ProtectedKeychainStore.h"

#include <QString>

#include <exception>

// What users of the protected store throw when it answers "unavailable" or a write fails. Screens show
// its text and offer a retry; for saved data that is there but cannot be decoded (`unreadable`), which
// no retry mends, they offer to sign in again instead.
class ProtectedStorageError : public std::exception
{
public:
    enum class Kind { unavailable, unreadable };

    explicit ProtectedStorageError(Kind kind = Kind::unavailable) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override;
    // The text a screen shows, in the interface's language.
    QString description() const;

    static ProtectedStorageError unavailable() { return ProtectedStorageError(Kind::unavailable); }
    static ProtectedStorageError unreadable() { return ProtectedStorageError(Kind::unreadable); }
    // The error of a read that gave no value.
    static ProtectedStorageError of(const ProtectedKeychainStore::ReadResult &read)
    {
        return ProtectedStorageError(read.isUnreadable() ? Kind::unreadable : Kind::unavailable);
    }

private:
    Kind m_kind;
};
