#include "platform/Json.h"

#include <gtest/gtest.h>

namespace {

enum class Colour { red, darkBlue };

struct Swatch
{
    QString name;
    std::optional<qint64> count;
    std::optional<Colour> colour;
    bool operator==(const Swatch &) const = default;
};

void fromJson(const Json &j, Swatch &s)
{
    s.name = json::required<QString>(j, "name");
    s.count = json::optional<qint64>(j, "count");
    s.colour = json::optional<Colour>(j, "colour");
}

Json toJson(const Swatch &s)
{
    Json j = Json::object();
    json::put(j, "name", s.name);
    json::put(j, "count", s.count);
    json::put(j, "colour", s.colour);
    return j;
}

// A record only ever written, as a request's part is.
struct Mark
{
    QString label;
};

Json toJson(const Mark &m)
{
    Json j = Json::object();
    json::put(j, "label", m.label);
    return j;
}

} // namespace

template<>
struct EnumTable<Colour>
{
    static constexpr std::array<std::pair<Colour, std::string_view>, 2> entries{{{Colour::red, "red"}, {Colour::darkBlue, "dark_blue"}}};
};

TEST(Json, StrictDecodingNamesTheKeyPath)
{
    struct Case { const char *json; const char *path; };
    const Case cases[] = {
        {R"({"items":[{"name":"a"},{"nome":"b"}]})", "items[1].name"},
        {R"({"items":[{"name":1}]})", "items[0].name"},
        {R"({"items":[{"name":"a","count":1.5}]})", "items[0].count"},
        {R"({"items":[{"name":"a","count":"1"}]})", "items[0].count"},
        {R"({"items":[{"name":"a","colour":"blue"}]})", "items[0].colour"},
        {R"({"items":{}})", "items"},
        {R"({"items":[{"name":null}]})", "items[0].name"},
    };
    for (const auto &c : cases) {
        try {
            json::required<std::vector<Swatch>>(json::parse(c.json), "items");
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodeError &e) {
            EXPECT_EQ(e.path(), c.path) << c.json << " -> " << e.what();
        }
    }
}

TEST(Json, OptionalKeysMayBeNullOrAbsentAndAreLeftOutWhenWriting)
{
    const auto a = json::decode<Swatch>(json::parse(R"({"name":"a","count":null,"extra":[1,2]})"));
    EXPECT_EQ(a, (Swatch{QStringLiteral("a"), std::nullopt, std::nullopt}));
    EXPECT_EQ(json::dump(toJson(a)), QByteArray(R"({"name":"a"})"));

    const auto b = json::decode<Swatch>(json::parse(R"({"colour":"dark_blue","count":3.0,"name":"b"})"));
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b.colour, Colour::darkBlue);
    // Written in declaration order, whatever order it was read in.
    EXPECT_EQ(json::dump(toJson(b)), QByteArray(R"({"name":"b","count":3,"colour":"dark_blue"})"));
}

TEST(Json, RecordsWrittenOnlyAreWrittenInListsAndOptionals)
{
    const QList<Mark> marks{{QStringLiteral("a")}, {QStringLiteral("b")}};
    EXPECT_EQ(json::dump(json::encode(marks)), QByteArray(R"([{"label":"a"},{"label":"b"}])"));
    EXPECT_EQ(json::dump(json::encode(std::optional<Mark>(Mark{QStringLiteral("c")}))), QByteArray(R"({"label":"c"})"));
}

TEST(Json, IntegersAndNumbersStayApart)
{
    const Json opaque = json::parse(R"({"z":1,"a":1.0,"m":[2,2.5]})");
    EXPECT_EQ(json::dump(opaque), QByteArray(R"({"z":1,"a":1.0,"m":[2,2.5]})"));
    EXPECT_EQ(json::decode<double>(Json(2)), 2.0);
    EXPECT_THROW(json::decode<int>(Json(2.5)), DecodeError);
    EXPECT_THROW(json::decode<int>(Json(true)), DecodeError);
    EXPECT_THROW(json::decode<qint8>(Json(300)), DecodeError);
    // Whole numbers written with a fraction or exponent: taken only inside the type's range.
    EXPECT_EQ(json::decode<int>(Json(2.0)), 2);
    EXPECT_EQ(json::decode<int>(Json(-2147483648.0)), std::numeric_limits<int>::min());
    EXPECT_EQ(json::decode<int>(Json(2147483647.0)), std::numeric_limits<int>::max());
    EXPECT_EQ(json::decode<qint64>(Json(-9223372036854775808.0)), std::numeric_limits<qint64>::min());
    for (const char *text : {"2147483648.0", "1.11111e+23", "-2147483649.0", "1e999"})
        EXPECT_THROW(json::decode<int>(json::parse(text)), DecodeError) << text;
    EXPECT_THROW(json::decode<qint64>(Json(9223372036854775808.0)), DecodeError);
    EXPECT_THROW(json::decode<quint8>(Json(-1.0)), DecodeError);
    EXPECT_THROW(json::decode<double>(Json("2")), DecodeError);
    EXPECT_THROW(json::parse("{not json"), DecodeError);
    EXPECT_THROW(json::parse("[1e999]"), DecodeError); // a number no double holds
}

TEST(Json, DateRule)
{
    struct Case { const char *text; bool valid; qint64 msecs; };
    const Case cases[] = {
        {"2026-12-16T05:56:49Z", true, 1797400609000},
        {"2026-12-16T05:56:49.123Z", true, 1797400609123},
        {"2026-12-16T05:56:49.1234567Z", true, 1797400609123},
        {"2026-12-16T02:56:49-03:00", true, 1797400609000},
        {"2026-12-16T08:26:49+02:30", true, 1797400609000},
        {"2026-12-16", false, 0},
        {"2026-12-16T05:56:49", false, 0},
        {"2026-12-16 05:56:49Z", false, 0},
        {"2026-13-16T05:56:49Z", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        const auto d = json::parseDate(QString::fromLatin1(c.text));
        EXPECT_EQ(d.has_value(), c.valid) << c.text;
        if (d && c.valid) {
            EXPECT_EQ(d->toMSecsSinceEpoch(), c.msecs) << c.text;
        }
    }
    try {
        json::decode<QDateTime>(Json(1234));
        ADD_FAILURE();
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.reason(), "unrecognised date 1234");
    }
    try {
        json::decode<QDateTime>(Json("2026-12-16"));
        ADD_FAILURE();
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.reason(), "unrecognised date 2026-12-16");
    }
    const QDateTime d = *json::parseDate(QStringLiteral("2026-12-16T02:56:49.5-03:00"));
    EXPECT_EQ(json::formatDate(d), QStringLiteral("2026-12-16T05:56:49.500Z"));
}

TEST(Json, QtTypesThroughNlohmannConversions)
{
    Json j = Json::object();
    j["name"] = QStringLiteral("Ação");
    j["maybe"] = std::optional<QString>();
    EXPECT_EQ(j["name"].get<QString>(), QStringLiteral("Ação"));
    EXPECT_TRUE(j["maybe"].is_null());
    EXPECT_THROW(Json(5).get<QString>(), DecodeError);
}
