#include "QtPrinters.h"

#include "api/LocalMatch.h"

#include <gtest/gtest.h>

namespace {

LocalMatch::Value valueOf(const char *text)
{
    return json::decode<LocalMatch::Value>(Json::parse(text));
}

TEST(LocalMatch, ValueForms)
{
    EXPECT_EQ(valueOf(R"(["a","b"])"), LocalMatch::Value::makeTerms({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(valueOf("[]"), LocalMatch::Value::makeTerms({}));
    EXPECT_EQ(valueOf("1"), LocalMatch::Value::makeNumber(1));
    EXPECT_EQ(valueOf("2.5"), LocalMatch::Value::makeNumber(2.5));
    EXPECT_EQ(valueOf(R"("1")"), LocalMatch::Value::makeText(QStringLiteral("1")));
    EXPECT_NE(valueOf(R"("1")"), valueOf("1"));
    for (const char *bad : {"true", "null", "[1]", R"(["a",2])", "{}"})
        EXPECT_THROW(valueOf(bad), DecodeError) << bad;
    for (const char *form : {R"(["a"])", "1.5", "3", R"("x")"})
        EXPECT_EQ(json::encode(valueOf(form)), Json::parse(form)) << form;
}

TEST(LocalMatch, RuleForm)
{
    const Json input = Json::parse(R"({"anyOf":[{"allOf":[{"field":"host","op":"equals","value":"loja.example"},
                                                           {"field":"price","op":"lt","value":100,"negate":true}]},
                                                {"allOf":[{"field":"text","op":"contains_any","value":["promo","oferta"]}]}],
                                       "unit":"item","ignored":1})");
    const LocalMatch match = json::decode<LocalMatch>(input);
    ASSERT_EQ(match.anyOf.size(), 2);
    EXPECT_EQ(match.anyOf[0].allOf[1].negate, true);
    EXPECT_FALSE(match.anyOf[0].allOf[0].negate);
    EXPECT_EQ(match.unit, QStringLiteral("item"));
    Json expectedJson = input;
    expectedJson.erase("ignored");
    EXPECT_EQ(toJson(match), expectedJson);
    EXPECT_EQ(json::decode<LocalMatch>(toJson(match)), match);

    // Neither limits nor vocabulary are checked here: the judge refuses them later.
    Json wide = Json::object();
    wide["anyOf"] = Json::array();
    for (int i = 0; i < 13; ++i)
        wide["anyOf"].push_back(Json{{"allOf", Json::array()}});
    wide["unit"] = "paragraph";
    EXPECT_EQ(json::decode<LocalMatch>(wide).anyOf.size(), 13);
    const LocalMatch noUnit = json::decode<LocalMatch>(Json::parse(R"({"anyOf":[],"unit":null})"));
    EXPECT_FALSE(noUnit.unit);
    EXPECT_EQ(toJson(noUnit), Json::parse(R"({"anyOf":[]})"));

    for (const char *bad : {R"({})", R"({"anyOf":[{}]})", R"({"anyOf":[{"allOf":[{"op":"equals","value":"x"}]}]})",
                            R"({"anyOf":[{"allOf":[{"field":"a","op":"equals"}]}]})",
                            R"({"anyOf":[{"allOf":[{"field":"a","op":"equals","value":false}]}]})"})
        EXPECT_THROW(json::decode<LocalMatch>(Json::parse(bad)), DecodeError) << bad;
}

} // namespace
