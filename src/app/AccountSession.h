#pragma once

#include "account/AuthStore.h"
#include "app/SessionSource.h"

// The account session as the app model uses it, kept by the session store: restoring the saved
// session, fresh access tokens, the session's e-mail.
class AccountSession final : public SessionSource
{
public:
    AccountSession(AppConfig config, AuthStore::ReadSaved readSaved, AuthStore::WriteSaved writeSaved, Clock *clock);

    QCoro::Task<Restore> restore() override;
    QCoro::Task<QString> accessToken() override;
    std::optional<QString> email() const override;
    AuthStore *store() override { return &m_store; }

private:
    AuthStore m_store;
};
