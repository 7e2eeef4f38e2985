#pragma once

#include "api/ApiClient.h"
#include "platform/UserDefaults.h"
#include "StubServer.h"

#include <QCoroTask>

#include <memory>

// Token providers for tests (plain coroutines; the provider function only calls them).
inline QCoro::Task<QString> tokenAfterAwait(QString token)
{
    co_return token;
}

template<typename E>
QCoro::Task<QString> tokenFailing(E error)
{
    throw error;
    co_return QString();
}

inline ApiClient::TokenProvider fixedToken(QString token)
{
    return [token] { return tokenAfterAwait(token); };
}

// Settings in memory for the length of one test.
struct MemoryDefaultsScope
{
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    MemoryDefaultsScope() { UserDefaults::setStandard(defaults); }
    ~MemoryDefaultsScope() { UserDefaults::setStandard(nullptr); }
};

// A client of `server` with the token "tok", and short time-outs.
inline std::unique_ptr<ApiClient> clientOf(const StubServer &server, std::optional<QString> devUser = std::nullopt,
                                           ApiClient::TokenProvider provider = fixedToken(QStringLiteral("tok")))
{
    AppConfig config;
    config.apiBaseURL = server.url();
    config.devUserSub = std::move(devUser);
    auto client = std::make_unique<ApiClient>(config, std::move(provider));
    ApiClient::Timeouts timeouts;
    timeouts.request = 3;
    timeouts.receipt = 3;
    timeouts.streamHead = 3;
    timeouts.streamIdle = 5;
    client->setTimeouts(timeouts);
    return client;
}
