#pragma once

#include "account/AuthStore.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>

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

    // Sign-in by browser approval and sign-out, as the session store does them (AuthStore). A source that
    // cannot sign in throws ApiError::notSignedIn from the pairing; signing it out does nothing.
    virtual QCoro::Task<AuthStore::Pairing> beginPairing(std::stop_token token);
    virtual QCoro::Task<void> completePairing(AuthStore::Pairing pairing, std::stop_token token);
    // Throws ProtectedStorageError when the saved session cannot be deleted.
    virtual QCoro::Task<void> signOut();
};

// The session store of the program as the app model's session source.
class AuthStoreSession final : public SessionSource
{
public:
    explicit AuthStoreSession(std::unique_ptr<AuthStore> store) : m_store(std::move(store)) {}

    QCoro::Task<Restore> restore() override;
    QCoro::Task<QString> accessToken() override;
    std::optional<QString> email() const override { return m_store->email(); }
    QCoro::Task<AuthStore::Pairing> beginPairing(std::stop_token token) override;
    QCoro::Task<void> completePairing(AuthStore::Pairing pairing, std::stop_token token) override;
    QCoro::Task<void> signOut() override;

    AuthStore &store() { return *m_store; }

private:
    std::unique_ptr<AuthStore> m_store;
};
