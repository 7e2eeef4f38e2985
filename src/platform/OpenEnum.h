#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>
#include <variant>

// An enumeration whose raw texts may include ones this program does not know. Such a text does not
// fail the record it is in: it is kept as it came, equals only itself and encodes back unchanged.
template<RawEnum E>
class OpenEnum
{
public:
    OpenEnum(E value)
        : m_value(value)
    {
    }

    // The case a raw text names, or the text itself when no case has it.
    static OpenEnum fromRaw(const QString &raw)
    {
        if (const std::optional<E> known = ::fromRaw<E>(raw))
            return OpenEnum(*known);
        OpenEnum out(E{});
        out.m_value = raw;
        return out;
    }

    // The case, or none for a text this program does not know.
    std::optional<E> known() const
    {
        if (const E *value = std::get_if<E>(&m_value))
            return *value;
        return std::nullopt;
    }

    QString raw() const
    {
        if (const E *value = std::get_if<E>(&m_value))
            return rawValue(*value);
        return std::get<QString>(m_value);
    }

    bool operator==(const OpenEnum &) const = default;

private:
    std::variant<E, QString> m_value;
};

namespace json {

// Any text; one that names no case is kept as it is.
template<RawEnum E>
struct Codec<OpenEnum<E>>
{
    static OpenEnum<E> decode(const Json &v) { return OpenEnum<E>::fromRaw(Codec<QString>::decode(v)); }
    static Json encode(const OpenEnum<E> &v) { return v.raw().toStdString(); }
};

} // namespace json
