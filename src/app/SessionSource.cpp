#include "app/SessionSource.h"

#include "api/ApiError.h"

QCoro::Task<AuthStore::Pairing> SessionSource::beginPairing(std::stop_token)
{
    throw ApiError::notSignedIn();
    co_return {};
}

QCoro::Task<void> SessionSource::completePairing(AuthStore::Pairing, std::stop_token)
{
    throw ApiError::notSignedIn();
    co_return;
}

QCoro::Task<void> SessionSource::signOut()
{
    co_return;
}

QCoro::Task<SessionSource::Restore> AuthStoreSession::restore()
{
    const AuthStore::RestoreResult result = co_await m_store->restore();
    co_return result == AuthStore::RestoreResult::restored ? Restore::restored : Restore::signedOut;
}

QCoro::Task<QString> AuthStoreSession::accessToken()
{
    co_return co_await m_store->accessToken();
}

QCoro::Task<AuthStore::Pairing> AuthStoreSession::beginPairing(std::stop_token token)
{
    co_return co_await m_store->beginPairing(std::move(token));
}

QCoro::Task<void> AuthStoreSession::completePairing(AuthStore::Pairing pairing, std::stop_token token)
{
    co_await m_store->completePairing(std::move(pairing), std::move(token));
}

QCoro::Task<void> AuthStoreSession::signOut()
{
    co_await m_store->signOut();
}
