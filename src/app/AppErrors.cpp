#include "app/AppErrors.h"

#include "api/ApiError.h"

#include <QCoreApplication>

QString describeError(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return api->errorDescription();
    return QString::fromUtf8(error.what());
}

bool isRetryableConnectFailure(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiError *>(&error);
    if (!api)
        return false;
    switch (api->kind()) {
    case ApiError::Kind::network:
        return true;
    case ApiError::Kind::http: {
        const int status = api->status();
        return status == 404 || status == 408 || status == 429 || (status >= 500 && status <= 599);
    }
    default:
        return false;
    }
}

SoundSaveError::SoundSaveError(int code, QString text)
    : m_code(code)
    , m_text(std::move(text))
    , m_what(m_text.toStdString())
{
}

SoundSaveError SoundSaveError::unavailable()
{
    return SoundSaveError(1, QCoreApplication::translate("AppErrors", "This monitor or sound is no longer available."));
}
