#pragma once

// A record's JSON object described once, as a table of its fields, and read and written from it:
//
//     constexpr auto stepFields = json::fields(
//         json::field("place", &PageSessionStep::place),      // QString: required
//         json::field("label", &PageSessionStep::label),
//         json::field("note", &PageSessionStep::note));       // std::optional<QString>: optional
//
//     void fromJson(const Json &j, PageSessionStep &step) { json::readFields(j, step, stepFields); }
//     Json toJson(const PageSessionStep &step) { return json::writeFields(step, stepFields); }
//
// A plain member is required: a missing key, or a value that is not of its type (null included), throws
// DecodeError naming the key. A std::optional member is optional: missing or null leaves it empty, and
// an empty one is left out when writing. Keys are read in table order, so the first bad key is the one
// reported, and written in table order, which is the order of the written object.
//
// A field whose value the wire writes its own way names a value codec, a type with
//     static V decode(const Json &);   // throws DecodeError with a path below the key
//     static Json encode(const V &);
// as in json::field<ReferenceSeconds>("date", &Event::date).
//
// A plain member that may be missing takes a fallback instead:
//     json::field("active", &Watcher::active).orElse(true)                  // a value
//     json::field("startedAt", &Watcher::startedAt).orElse([now] { return now; })   // or what a callable gives
// Missing or null, the member takes the fallback; a callable fallback may itself throw DecodeError, which
// is reported under the key. Such a member is always written, unless the field is also
// omittedAtFallback(): then a value equal to the fallback is left out.

#include "platform/Json.h"

#include <QUuid>

#include <string_view>
#include <tuple>
#include <type_traits>

namespace json {

namespace detail {
template<typename M>
struct OptionalMember : std::false_type
{
    using Value = M;
};
template<typename V>
struct OptionalMember<std::optional<V>> : std::true_type
{
    using Value = V;
};

// No fallback: a plain member is required.
struct NoFallback
{
};
} // namespace detail

template<typename T, typename M, typename ValueCodec, typename Fallback = detail::NoFallback, bool omitFallback = false>
struct Field
{
    static constexpr bool isOptional = detail::OptionalMember<M>::value;
    static constexpr bool hasFallback = !std::is_same_v<Fallback, detail::NoFallback>;
    using Value = typename detail::OptionalMember<M>::Value;

    std::string_view key;
    M T::*member;
    Fallback fallback{};

    // The same field, taking `make` (a value, or a callable giving one) when missing or null.
    template<typename F>
    constexpr auto orElse(F make) const
    {
        static_assert(!isOptional, "an optional member is empty when missing");
        return Field<T, M, ValueCodec, F>{key, member, make};
    }

    // The same field, left out when writing a value equal to its fallback.
    constexpr auto omittedAtFallback() const
    {
        static_assert(hasFallback, "only a field with a fallback can be left out");
        return Field<T, M, ValueCodec, Fallback, true>{key, member, fallback};
    }

    M fallbackValue() const
    {
        if constexpr (std::is_invocable_v<const Fallback &>)
            return fallback();
        else
            return fallback;
    }

    void read(const Json &obj, T &out) const
    {
        const auto it = obj.find(key);
        if (it == obj.end() || ((isOptional || hasFallback) && it->is_null())) {
            if constexpr (isOptional) {
                out.*member = std::nullopt;
                return;
            } else if constexpr (hasFallback) {
                try {
                    out.*member = fallbackValue();
                } catch (const DecodeError &e) {
                    throw e.under(key);
                }
                return;
            } else {
                throw DecodeError(std::string(key), "missing required key");
            }
        }
        try {
            out.*member = ValueCodec::decode(*it);
        } catch (const DecodeError &e) {
            throw e.under(key);
        }
    }

    void write(Json &obj, const T &in) const
    {
        const M &value = in.*member;
        if constexpr (isOptional) {
            if (value)
                obj[std::string(key)] = ValueCodec::encode(*value);
        } else if constexpr (omitFallback) {
            if (!(value == fallbackValue()))
                obj[std::string(key)] = ValueCodec::encode(value);
        } else {
            obj[std::string(key)] = ValueCodec::encode(value);
        }
    }
};

// A field coded by Codec of its (optional's) value type.
template<typename T, typename M>
constexpr auto field(std::string_view key, M T::*member)
{
    return Field<T, M, Codec<typename detail::OptionalMember<M>::Value>>{key, member};
}

// A field coded by ValueCodec.
template<typename ValueCodec, typename T, typename M>
constexpr auto field(std::string_view key, M T::*member)
{
    return Field<T, M, ValueCodec>{key, member};
}

template<typename... F>
constexpr auto fields(F... list)
{
    return std::tuple<F...>(list...);
}

// Reads the table's fields of an object into `out`, in table order; anything but an object throws.
// Keys not in the table are ignored, and members not in it are left as they are.
template<typename T, typename... F>
void readFields(const Json &obj, T &out, const std::tuple<F...> &table)
{
    object(obj);
    std::apply([&](const auto &...field) { (field.read(obj, out), ...); }, table);
}

// Appends the table's fields of `in` to an object, in table order.
template<typename T, typename... F>
void writeFields(Json &obj, const T &in, const std::tuple<F...> &table)
{
    std::apply([&](const auto &...field) { (field.write(obj, in), ...); }, table);
}

// A new object of the table's fields of `in`.
template<typename T, typename... F>
Json writeFields(const T &in, const std::tuple<F...> &table)
{
    Json obj = Json::object();
    writeFields(obj, in, table);
    return obj;
}

// A value codec for an identifier written as upper-case text without braces; text that is not an
// identifier is refused.
struct UpperUuidText
{
    static QUuid decode(const Json &v)
    {
        const QUuid id = QUuid::fromString(json::decode<QString>(v));
        if (id.isNull())
            throw DecodeError({}, "not a UUID");
        return id;
    }
    static Json encode(const QUuid &id) { return json::encode(id.toString(QUuid::WithoutBraces).toUpper()); }
};

} // namespace json
