#pragma once

// JSON for wire records and stored documents: nlohmann's ordered_json (key order kept, integers kept
// apart from doubles) with strict typed access.
//
// A record type T provides, beside itself:
//     void fromJson(const Json &json, T &out);   // throws DecodeError
//     Json toJson(const T &value);
// and then works everywhere below: json::decode<T>, json::required<T>, lists of T, optional T.
// An enumeration provides a specialisation of EnumTable<E> and is coded as its raw text.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// A value that does not have the shape its type requires. `path` names where ("alerts[2].eventId").
class DecodeError : public std::runtime_error
{
public:
    DecodeError(std::string path, std::string reason);
    const std::string &path() const { return m_path; }
    const std::string &reason() const { return m_reason; }
    // The same error one level further out: key "a" turns path "b.c" into "a.b.c".
    DecodeError under(std::string_view key) const;
    DecodeError underIndex(std::size_t index) const;

private:
    std::string m_path;
    std::string m_reason;
};

// Raw texts of an enumeration, in declaration order:
//     template<> struct EnumTable<Level> {
//         static constexpr std::array<std::pair<Level, std::string_view>, 5> entries{{...}};
//     };
template<typename E>
struct EnumTable;

template<typename E>
concept RawEnum = std::is_enum_v<E> && requires { EnumTable<E>::entries; };

template<RawEnum E>
QString rawValue(E value)
{
    for (const auto &[e, raw] : EnumTable<E>::entries) {
        if (e == value)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    return {};
}

template<RawEnum E>
std::optional<E> fromRaw(std::string_view raw)
{
    for (const auto &[e, r] : EnumTable<E>::entries) {
        if (r == raw)
            return e;
    }
    return std::nullopt;
}

template<RawEnum E>
std::optional<E> fromRaw(const QString &raw)
{
    const QByteArray utf8 = raw.toUtf8();
    return fromRaw<E>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Every case of an enumeration, in declaration order.
template<RawEnum E>
auto allCases()
{
    std::array<E, EnumTable<E>::entries.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumTable<E>::entries[i].first;
    return out;
}

namespace json {

// Parses bytes; invalid JSON throws DecodeError with an empty path.
Json parse(const QByteArray &bytes);
// Compact text of a value.
QByteArray dump(const Json &value);

// The date rule of the wire: an internet date-time ("2026-12-16T05:56:49Z", "…49.123+02:00") with or
// without fractional seconds. A date without a time, or without a zone, is no date.
std::optional<QDateTime> parseDate(const QString &text);
// Writes a date in UTC with milliseconds: "2026-12-16T05:56:49.123Z".
QString formatDate(const QDateTime &date);

const char *typeName(const Json &value);
[[noreturn]] void mismatch(const Json &value, const char *expected);

template<typename T, typename = void>
struct Codec;

template<typename T>
T decode(const Json &value)
{
    return Codec<T>::decode(value);
}

template<typename T>
Json encode(const T &value)
{
    return Codec<T>::encode(value);
}

// The object itself, or DecodeError.
inline const Json &object(const Json &value)
{
    if (!value.is_object())
        mismatch(value, "object");
    return value;
}

// A key that must be there and hold a T (null is not a T).
template<typename T>
T required(const Json &obj, std::string_view key)
{
    object(obj);
    const auto it = obj.find(key);
    if (it == obj.end())
        throw DecodeError(std::string(key), "missing required key");
    try {
        return decode<T>(*it);
    } catch (const DecodeError &e) {
        throw e.under(key);
    }
}

// A key that may be missing or null; any other value must be a T.
template<typename T>
std::optional<T> optional(const Json &obj, std::string_view key)
{
    object(obj);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    try {
        return decode<T>(*it);
    } catch (const DecodeError &e) {
        throw e.under(key);
    }
}

// Writes a value under a key.
template<typename T>
void put(Json &obj, std::string_view key, const T &value)
{
    obj[std::string(key)] = encode<T>(value);
}

// Writes an optional value only when present; absent values are left out, never written as null.
template<typename T>
void put(Json &obj, std::string_view key, const std::optional<T> &value)
{
    if (value)
        obj[std::string(key)] = encode<T>(*value);
}

// ---- codecs ----

template<>
struct Codec<Json>
{
    static Json decode(const Json &v) { return v; }
    static Json encode(const Json &v) { return v; }
};

template<>
struct Codec<QString>
{
    static QString decode(const Json &v)
    {
        if (!v.is_string())
            mismatch(v, "string");
        const auto &s = v.get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    static Json encode(const QString &v) { return v.toStdString(); }
};

template<>
struct Codec<std::string>
{
    static std::string decode(const Json &v)
    {
        if (!v.is_string())
            mismatch(v, "string");
        return v.get<std::string>();
    }
    static Json encode(const std::string &v) { return v; }
};

template<>
struct Codec<bool>
{
    static bool decode(const Json &v)
    {
        if (!v.is_boolean())
            mismatch(v, "boolean");
        return v.get<bool>();
    }
    static Json encode(bool v) { return v; }
};

// Integers: an integer token, or a number with no fraction that fits.
template<typename I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>>
{
    static I decode(const Json &v)
    {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()) {
                const auto u = v.get<std::uint64_t>();
                if (u > std::uint64_t(std::numeric_limits<I>::max()))
                    mismatch(v, "integer in range");
                return I(u);
            }
            const auto i = v.get<std::int64_t>();
            if (i < std::int64_t(std::numeric_limits<I>::min()) || (i > 0 && std::uint64_t(i) > std::uint64_t(std::numeric_limits<I>::max())))
                mismatch(v, "integer in range");
            return I(i);
        }
        if (v.is_number_float()) {
            // A whole number inside the type's range, checked before converting: converting one outside
            // it is undefined. The upper bound 2^digits is the first value past the maximum.
            const double d = v.get<double>();
            if (d >= double(std::numeric_limits<I>::min()) && d < std::ldexp(1.0, std::numeric_limits<I>::digits)
                && d == std::trunc(d))
                return I(d);
        }
        mismatch(v, "integer");
    }
    static Json encode(I v) { return v; }
};

template<>
struct Codec<double>
{
    static double decode(const Json &v)
    {
        if (!v.is_number())
            mismatch(v, "number");
        return v.get<double>();
    }
    static Json encode(double v) { return v; }
};

template<>
struct Codec<QDateTime>
{
    static QDateTime decode(const Json &v);
    static Json encode(const QDateTime &v) { return formatDate(v).toStdString(); }
};

template<RawEnum E>
struct Codec<E>
{
    static E decode(const Json &v)
    {
        if (!v.is_string())
            mismatch(v, "string");
        const auto &s = v.get_ref<const std::string &>();
        if (auto e = fromRaw<E>(std::string_view(s)))
            return *e;
        throw DecodeError({}, "unknown value \"" + s + "\"");
    }
    static Json encode(E v) { return rawValue(v).toStdString(); }
};

template<typename T>
struct Codec<std::optional<T>>
{
    static std::optional<T> decode(const Json &v)
    {
        if (v.is_null())
            return std::nullopt;
        return json::decode<T>(v);
    }
    static Json encode(const std::optional<T> &v) { return v ? json::encode<T>(*v) : Json(nullptr); }
};

template<typename Container, typename T>
struct ListCodec
{
    static Container decode(const Json &v)
    {
        if (!v.is_array())
            mismatch(v, "array");
        Container out;
        out.reserve(decltype(out.size())(v.size()));
        std::size_t i = 0;
        for (const auto &item : v) {
            try {
                out.push_back(json::decode<T>(item));
            } catch (const DecodeError &e) {
                throw e.underIndex(i);
            }
            ++i;
        }
        return out;
    }
    static Json encode(const Container &v)
    {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(json::encode<T>(item));
        return out;
    }
};

template<typename T>
struct Codec<std::vector<T>> : ListCodec<std::vector<T>, T>
{
};
template<typename T>
struct Codec<QList<T>> : ListCodec<QList<T>, T>
{
};
template<>
struct Codec<QStringList> : ListCodec<QStringList, QString>
{
};

// Record types: found by argument-dependent lookup of fromJson/toJson beside the type.
template<typename T>
concept Record = requires(const Json &j, T &out, const T &in) {
    fromJson(j, out);
    { toJson(in) } -> std::convertible_to<Json>;
};
template<typename T>
concept DecodableRecord = requires(const Json &j, T &out) { fromJson(j, out); };
template<typename T>
concept EncodableRecord = requires(const T &in) {
    { toJson(in) } -> std::convertible_to<Json>;
};

// A record with only one of the two is coded only that way: the other is an error where it is used.
template<typename T>
struct Codec<T, std::enable_if_t<std::is_class_v<T> && (DecodableRecord<T> || EncodableRecord<T>)>>
{
    static T decode(const Json &v)
    {
        T out{};
        fromJson(v, out);
        return out;
    }
    static Json encode(const T &v) { return toJson(v); }
};

} // namespace json

// nlohmann's own conversions, so that `Json j = someQString;` and `j.get<QString>()` work too.
namespace nlohmann {
template<>
struct adl_serializer<QString>
{
    static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
    static void from_json(const ordered_json &j, QString &s) { s = ::json::Codec<QString>::decode(j); }
    static void to_json(nlohmann::json &j, const QString &s) { j = s.toStdString(); }
};
template<>
struct adl_serializer<QDateTime>
{
    static void to_json(ordered_json &j, const QDateTime &d) { j = ::json::formatDate(d).toStdString(); }
    static void from_json(const ordered_json &j, QDateTime &d) { d = ::json::Codec<QDateTime>::decode(j); }
};
template<typename T>
struct adl_serializer<std::optional<T>>
{
    template<typename J>
    static void to_json(J &j, const std::optional<T> &v)
    {
        if (v)
            j = *v;
        else
            j = nullptr;
    }
    template<typename J>
    static void from_json(const J &j, std::optional<T> &v)
    {
        if (j.is_null())
            v.reset();
        else
            v = j.template get<T>();
    }
};
} // namespace nlohmann
