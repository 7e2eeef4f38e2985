#include "account/ProtectedStorageError.h"

const char *ProtectedStorageError::what() const noexcept
{
    return "Saved data is unavailable. Allow access, then try again.";
}
