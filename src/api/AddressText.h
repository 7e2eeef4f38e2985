#pragma once

#include "api/UrlText.h"
#include "platform/JsonFields.h"

// A value codec for an address the program can open; anything else is refused.
struct AddressText
{
    static QString decode(const Json &v)
    {
        QString text = json::decode<QString>(v);
        if (!UrlText::parse(text))
            throw DecodeError({}, "not an address");
        return text;
    }
    static Json encode(const QString &text) { return json::encode(text); }
};
