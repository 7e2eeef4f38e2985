#include "account/ProtectedStorageError.h"

#include <QCoreApplication>

const char *ProtectedStorageError::what() const noexcept
{
    if (m_kind == Kind::unreadable)
        return "Saved data cannot be read. Sign in again to start over; the unreadable data is kept in the keyring.";
    return "Saved data is unavailable. Allow access, then try again.";
}

QString ProtectedStorageError::description() const
{
    // The unavailable text stands in English in every language.
    if (m_kind == Kind::unavailable)
        return QString::fromUtf8(what());
    return QCoreApplication::translate("ProtectedStorageError", "Saved data cannot be read. Sign in again to start over; "
                                                                "the unreadable data is kept in the keyring.");
}
