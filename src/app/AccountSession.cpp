#include "app/AccountSession.h"

AccountSession::AccountSession(AppConfig config, AuthStore::ReadSaved readSaved, AuthStore::WriteSaved writeSaved, Clock *clock)
    : m_store(std::move(config), nullptr, std::move(readSaved), std::move(writeSaved), {}, clock)
{
}

QCoro::Task<SessionSource::Restore> AccountSession::restore()
{
    const AuthStore::RestoreResult result = co_await m_store.restore();
    co_return result == AuthStore::RestoreResult::restored ? Restore::restored : Restore::signedOut;
}

QCoro::Task<QString> AccountSession::accessToken()
{
    QString token = co_await m_store.accessToken();
    co_return token;
}

std::optional<QString> AccountSession::email() const
{
    return m_store.email();
}
