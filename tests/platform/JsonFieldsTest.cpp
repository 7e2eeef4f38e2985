#include "platform/JsonFields.h"

#include <gtest/gtest.h>

namespace {

enum class Shade { light, deep };

struct Sample
{
    QString name;
    std::optional<qint64> count;
    QList<QString> tags;
    std::optional<Shade> shade;
    qint64 tenths = 0;
    bool operator==(const Sample &) const = default;
};

// A value the wire writes its own way: tenths as a number with one decimal.
struct Tenths
{
    static qint64 decode(const Json &v)
    {
        const double d = json::decode<double>(v);
        if (d < 0)
            throw DecodeError({}, "negative");
        return qint64(d * 10 + 0.5);
    }
    static Json encode(qint64 v) { return double(v) / 10; }
};

constexpr auto sampleFields = json::fields(
    json::field("name", &Sample::name),
    json::field("count", &Sample::count),
    json::field("tags", &Sample::tags),
    json::field("shade", &Sample::shade),
    json::field<Tenths>("tenths", &Sample::tenths));

struct Outer
{
    QList<Sample> samples;
    bool operator==(const Outer &) const = default;
};

void fromJson(const Json &j, Sample &s)
{
    json::readFields(j, s, sampleFields);
}

Json toJson(const Sample &s)
{
    return json::writeFields(s, sampleFields);
}

constexpr auto outerFields = json::fields(json::field("samples", &Outer::samples));

void fromJson(const Json &j, Outer &o)
{
    json::readFields(j, o, outerFields);
}

} // namespace

template<>
struct EnumTable<Shade>
{
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> entries{{{Shade::light, "light"}, {Shade::deep, "deep"}}};
};

TEST(JsonFields, DecodingFollowsTheFieldKinds)
{
    // The path and reason of the error, or "" for a value that decodes.
    struct Case { const char *json; const char *path; const char *reason; };
    const Case cases[] = {
        {R"({"name":"a","tags":[],"tenths":1})", "", ""},
        {R"({"name":"a","tags":[],"tenths":1,"count":null,"shade":null,"other":{}})", "", ""},
        {R"({"tags":[],"tenths":1})", "name", "missing required key"},
        {R"({"name":null,"tags":[],"tenths":1})", "name", "expected string, found null"},
        {R"({"name":3,"tags":[],"tenths":1})", "name", "expected string, found number"},
        {R"({"name":"a","count":"3","tags":[],"tenths":1})", "count", "expected integer, found string"},
        {R"({"name":"a","tags":["x",2],"tenths":1})", "tags[1]", "expected string, found number"},
        {R"({"name":"a","tags":[],"shade":"pale","tenths":1})", "shade", "unknown value \"pale\""},
        {R"({"name":"a","tags":[],"tenths":-1})", "tenths", "negative"},
        {R"({"name":"a","tags":[]})", "tenths", "missing required key"},
        // Keys are read in table order: the first bad one is reported.
        {R"({"tenths":-1,"tags":7,"name":1})", "name", "expected string, found number"},
        {R"([1])", "", "expected object, found array"},
    };
    for (const auto &c : cases) {
        try {
            json::decode<Sample>(json::parse(c.json));
            EXPECT_STREQ(c.path, "") << c.json;
            EXPECT_STREQ(c.reason, "") << c.json;
        } catch (const DecodeError &e) {
            EXPECT_EQ(e.path(), c.path) << c.json;
            EXPECT_EQ(e.reason(), c.reason) << c.json;
        }
    }
}

TEST(JsonFields, NestedRecordsAndListsNameTheirPath)
{
    try {
        json::decode<Outer>(json::parse(R"({"samples":[{"name":"a","tags":[],"tenths":1},{"name":"b","tags":[null],"tenths":1}]})"));
        ADD_FAILURE();
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.path(), "samples[1].tags[0]");
    }
    const auto outer = json::decode<Outer>(json::parse(R"({"samples":[{"tenths":2.5,"shade":"deep","tags":["x"],"name":"n","count":4}]})"));
    ASSERT_EQ(outer.samples.size(), 1);
    EXPECT_EQ(outer.samples[0], (Sample{QStringLiteral("n"), 4, {QStringLiteral("x")}, Shade::deep, 25}));
}

TEST(JsonFields, EncodingWritesTableOrderAndLeavesOutEmptyOptionals)
{
    Sample s{QStringLiteral("n"), std::nullopt, {}, std::nullopt, 25};
    EXPECT_EQ(json::dump(toJson(s)).toStdString(), R"({"name":"n","tags":[],"tenths":2.5})");
    s.count = 0;
    s.shade = Shade::light;
    EXPECT_EQ(json::dump(toJson(s)).toStdString(), R"({"name":"n","count":0,"tags":[],"shade":"light","tenths":2.5})");
    EXPECT_EQ(json::decode<Sample>(toJson(s)), s);

    // Optional members absent from the object are emptied, as a fresh decode would leave them.
    Sample reused = s;
    fromJson(json::parse(R"({"name":"m","tags":[],"tenths":0})"), reused);
    EXPECT_EQ(reused.count, std::nullopt);
    EXPECT_EQ(reused.shade, std::nullopt);

    // Written after what the object already holds.
    Json j = Json::object();
    j["first"] = 1;
    json::writeFields(j, s, sampleFields);
    EXPECT_EQ(j.begin().key(), "first");
}

namespace {

struct Counter
{
    QString id;
    bool active = true;
    qint64 hits = 0;
    bool dirty = false;
    bool operator==(const Counter &) const = default;
};

// `start` stands for what the reader knows (a clock, say); an id that is missing is refused its own way.
auto counterFields(qint64 start)
{
    return json::fields(
        json::field("id", &Counter::id).orElse([]() -> QString { throw DecodeError({}, "missing"); }),
        json::field("active", &Counter::active).orElse(true),
        json::field("hits", &Counter::hits).orElse([start] { return start; }),
        json::field("dirty", &Counter::dirty).orElse(false).omittedAtFallback());
}

} // namespace

TEST(JsonFields, FallbacksStandInForMissingOrNullKeys)
{
    // The decoded counter, or the path and reason of the error.
    struct Case { const char *json; Counter decoded; const char *path; const char *reason; };
    const Case cases[] = {
        {R"({"id":"a"})", {QStringLiteral("a"), true, 7, false}, "", ""},
        {R"({"id":"a","active":null,"hits":null,"dirty":null})", {QStringLiteral("a"), true, 7, false}, "", ""},
        {R"({"id":"a","active":false,"hits":2,"dirty":true})", {QStringLiteral("a"), false, 2, true}, "", ""},
        {R"({"active":false})", {}, "id", "missing"},
        {R"({"id":null})", {}, "id", "missing"},
        {R"({"id":1})", {}, "id", "expected string, found number"},
        {R"({"id":"a","active":"no"})", {}, "active", "expected boolean, found string"},
        // The fallback's refusal comes in table order, before later bad keys.
        {R"({"hits":"x"})", {}, "id", "missing"},
    };
    for (const auto &c : cases) {
        Counter out{QStringLiteral("old"), false, 99, true};
        try {
            json::readFields(json::parse(c.json), out, counterFields(7));
            EXPECT_STREQ(c.path, "") << c.json;
            EXPECT_EQ(out, c.decoded) << c.json;
        } catch (const DecodeError &e) {
            EXPECT_EQ(e.path(), c.path) << c.json;
            EXPECT_EQ(e.reason(), c.reason) << c.json;
        }
    }

    // Written always, but for a field left out at its fallback.
    const auto table = counterFields(7);
    EXPECT_EQ(json::dump(json::writeFields(Counter{QStringLiteral("a"), true, 0, false}, table)).toStdString(),
              R"({"id":"a","active":true,"hits":0})");
    EXPECT_EQ(json::dump(json::writeFields(Counter{QStringLiteral("a"), false, 7, true}, table)).toStdString(),
              R"({"id":"a","active":false,"hits":7,"dirty":true})");
}
