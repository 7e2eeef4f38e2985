#include "api/ApiError.h"

ApiError::ApiError(Kind kind, int status, QString message)
    : m_kind(kind)
    , m_status(status)
    , m_message(std::move(message))
{
    // what() is read by logs: it names the kind and status only, never the server's text.
    switch (m_kind) {
    case Kind::http:
        m_what = "http " + std::to_string(m_status);
        break;
    case Kind::transport:
        m_what = "transport";
        break;
    case Kind::network:
        m_what = "network";
        break;
    case Kind::notSignedIn:
        m_what = "not signed in";
        break;
    }
}

ApiError ApiError::http(int status, QString message)
{
    return ApiError(Kind::http, status, std::move(message));
}

ApiError ApiError::transport(QString text)
{
    return ApiError(Kind::transport, 0, std::move(text));
}

ApiError ApiError::network(QString text)
{
    return ApiError(Kind::network, 0, std::move(text));
}

ApiError ApiError::notSignedIn()
{
    return ApiError(Kind::notSignedIn, 0, {});
}

QString ApiError::errorDescription() const
{
    if (m_kind == Kind::notSignedIn)
        return QStringLiteral("Sign in to continue.");
    return m_message;
}
