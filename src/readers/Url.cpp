#include "readers/Url.h"

#include "api/UrlText.h"

std::optional<Url> Url::parse(const QString &text)
{
    const std::optional<UrlText> parts = UrlText::parse(text);
    if (!parts)
        return std::nullopt;
    Url url;
    url.m_text = text;
    url.m_scheme = parts->scheme;
    return url;
}
