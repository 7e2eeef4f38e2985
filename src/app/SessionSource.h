#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class AuthStore;

// What the app model needs of the account session: whether one can be restored, a valid access token
// for every request, and the session's e-mail. The session store answers it; tests give their own.
class SessionSource
{
public:
    enum class Restore {
        restored,  // a session can be used
        signedOut, // nothing is saved
    };

    virtual ~SessionSource() = default;

    // Throws ProtectedStorageError when saved data cannot be read, ApiError when the saved session
    // cannot be renewed.
    virtual QCoro::Task<Restore> restore() = 0;
    // Throws ApiError::notSignedIn without a session.
    virtual QCoro::Task<QString> accessToken() = 0;
    virtual std::optional<QString> email() const = 0;
    // The session store itself, for signing in and out; none for a session that cannot do either.
    virtual AuthStore *store() { return nullptr; }
};
