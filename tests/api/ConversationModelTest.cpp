#include "api/ChatLine.h"
#include "api/ConversationTurn.h"
#include "api/ModelTier.h"

#include <gtest/gtest.h>

namespace {

QList<std::pair<bool, QString>> numberedTurns(int count)
{
    QList<std::pair<bool, QString>> turns;
    for (int i = 0; i < count; ++i)
        turns.append({i % 2 == 0, QString::number(i)});
    return turns;
}

} // namespace

TEST(ChatLine, KeepsTheFirstAndTheLatestLines)
{
    const auto lines = ChatLine::chat(numberedTurns(40), 30);
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines.first(), (ChatLine{QStringLiteral("person"), QStringLiteral("0")}));
    EXPECT_EQ(lines.at(1).text, QStringLiteral("11"));
    EXPECT_EQ(lines.last(), (ChatLine{QStringLiteral("app"), QStringLiteral("39")}));

    EXPECT_EQ(ChatLine::chat(numberedTurns(40), 1), (QList<ChatLine>{{QStringLiteral("person"), QStringLiteral("0")}}));
    EXPECT_EQ(ChatLine::chat(numberedTurns(3), 30).size(), 3);
    EXPECT_TRUE(ChatLine::chat({}, 30).isEmpty());
}

TEST(ChatLine, TrimsCutsAndDropsBlankTurnsBeforeCounting)
{
    const QString longText = QStringLiteral("  ") + QString(2500, QLatin1Char('x'));
    const auto lines = ChatLine::chat({{true, QStringLiteral("first")}, {false, QStringLiteral("   \n")},
                                       {true, longText}, {false, QStringLiteral(" last ")}},
                                      2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).text, QStringLiteral("first"));
    EXPECT_EQ(lines.at(1).text, QStringLiteral("last"));

    const auto whole = ChatLine::chat({{true, longText}}, 30);
    EXPECT_EQ(whole.first().text, QString(2000, QLatin1Char('x')));
    EXPECT_EQ(toJson(whole.first()).dump().substr(0, 30), R"({"speaker":"person","text":"xx)");
}

TEST(ConversationTurn, SavedKeepsTheLatestFiftyNonBlankTurns)
{
    QList<ConversationTurn> turns;
    for (int i = 0; i < 60; ++i)
        turns.append({i % 2 ? ConversationTurn::Speaker::app : ConversationTurn::Speaker::person, QString::number(i),
                      QStringLiteral("x%1").arg(i)});
    turns.insert(30, {ConversationTurn::Speaker::person, QStringLiteral("  \t"), {}});
    const auto saved = ConversationTurn::saved(turns);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 50);
    EXPECT_EQ(saved->first().text, QStringLiteral("10"));
    EXPECT_EQ(saved->first().exchangeId, QStringLiteral("x10"));
    EXPECT_EQ(saved->last().speaker, ConversationTurn::Speaker::app);

    const auto cut = ConversationTurn::saved({{ConversationTurn::Speaker::person, QStringLiteral("  ") + QString(2100, QLatin1Char('y')), {}}});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->first().text, QStringLiteral("  ") + QString(1998, QLatin1Char('y')));

    EXPECT_FALSE(ConversationTurn::saved({{ConversationTurn::Speaker::app, QStringLiteral(" \n "), {}}}));
    EXPECT_FALSE(ConversationTurn::saved({}));
}

TEST(ConversationTurn, JsonForm)
{
    const ConversationTurn turn{ConversationTurn::Speaker::app, QStringLiteral("Olá"), {}};
    EXPECT_EQ(json::encode(turn).dump(), R"({"speaker":"app","text":"Olá"})");
    EXPECT_EQ(json::decode<ConversationTurn>(Json::parse(R"({"speaker":"app","text":"Olá","exchangeId":null})")), turn);
    EXPECT_EQ(json::decode<ConversationTurn>(Json::parse(R"({"speaker":"person","text":"a","exchangeId":"e1"})")).exchangeId,
              QStringLiteral("e1"));
    EXPECT_THROW(json::decode<ConversationTurn>(Json::parse(R"({"speaker":"user","text":"a"})")), DecodeError);
    EXPECT_THROW(json::decode<ConversationTurn>(Json::parse(R"({"speaker":"app"})")), DecodeError);
}

TEST(ModelTier, RawValues)
{
    EXPECT_EQ(rawValue(ModelTier::fast), QStringLiteral("fast"));
    EXPECT_EQ(rawValue(ModelTier::smart), QStringLiteral("smart"));
}
