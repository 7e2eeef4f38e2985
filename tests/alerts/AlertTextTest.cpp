#include "alerts/AlertText.h"
#include "support/Language.h"

#include <gtest/gtest.h>

using AlertText::brief;

TEST(AlertTextClean, DropsPictographsAndFoldsWhiteSpace)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"  Hot \U0001F525  sale\n\tnow ", "Hot sale now"},
        {"25\u00B0C", "25\u00B0C"},
        {"\U0001F1E7\U0001F1F7 Brasil", "Brasil"},
        {"\u00A9 2026 \u2122", "2026"},
        {"1\uFE0F\u20E3 one", "1 one"},
        {"\U0001F44D\U0001F3FD ok", "ok"},
        {"— : Sale · -", "Sale"},
        {"\U0001F525", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertText::clean(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(AlertTextBrief, TitleParts)
{
    EXPECT_EQ(brief(QString::fromUtf8("Loja · \U0001F389 · Pedido"), QString()).title, QStringLiteral("Loja · Pedido"));
    const QString word60 = QString(60, QLatin1Char('x'));
    EXPECT_EQ(brief(word60, QString()).title, QString(39, QLatin1Char('x')) + QChar(0x2026));
    // Cut before the last space when it lies past the middle.
    const QString words = QStringLiteral("Monthly subscription renewal for premium members");
    EXPECT_EQ(brief(words, QString()).title, QStringLiteral("Monthly subscription renewal for…"));
    EXPECT_EQ(brief(QString(), QString()).title, QString());
}

TEST(AlertTextBrief, BodyLine)
{
    const QString exactly48 = QString(48, QLatin1Char('a'));
    EXPECT_EQ(brief(QStringLiteral("T"), exactly48).line, exactly48);

    const QString money = QStringLiteral("Pagamento de R$ 1.250,00 recebido e US$ 30 taxas.");
    ASSERT_EQ(money.size(), 49);
    EXPECT_EQ(brief(QStringLiteral("T"), money).line, QStringLiteral("R$ 1.250,00 · US$ 30"));

    const QString sentence = QStringLiteral("Your order has shipped. It will arrive on Monday morning at your door.");
    EXPECT_EQ(brief(QStringLiteral("T"), sentence).line, QStringLiteral("Your order has shipped."));

    const QString longSentence =
        QStringLiteral("The deployment pipeline for the production cluster has finished. Everything is fine.");
    const QString line = brief(QStringLiteral("T"), longSentence).line;
    EXPECT_EQ(line, QStringLiteral("The deployment pipeline for the production…"));

    EXPECT_EQ(brief(QStringLiteral("T"), QString(60, QLatin1Char('y'))).line, QString(47, QLatin1Char('y')) + QChar(0x2026));
}

TEST(AlertTextAmounts, MarksAndNumbers)
{
    struct Case { const char *text; QStringList amounts; };
    const Case cases[] = {
        {"€5 and R$5", {QStringLiteral("€5"), QStringLiteral("R$ 5")}},
        {"US$30, US$ 30, £2", {QStringLiteral("US$ 30"), QStringLiteral("£2")}},
        {"$1.000,50 then $3 then $4", {QStringLiteral("$1.000,50"), QStringLiteral("$3")}},
        {"R$ 12. and $", {QStringLiteral("R$ 12")}},
        {"no money here", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertText::amounts(QString::fromUtf8(c.text)), c.amounts) << c.text;
}

TEST(AlertTextClause, FirstClause)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"One. Two", "One."},
        {"Wow!  Next", "Wow!"},
        {"First line\nsecond", "First line"},
        {"A — B", "A"},
        {"A – B", "A"},
        {"A; B", "A"},
        {"No break at all", "No break at all"},
        {"\nLeading newline", "\nLeading newline"},
        {"3.5 stars", "3.5 stars"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertText::firstClause(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(AlertDuration, Labels)
{
    EXPECT_EQ(AlertDuration::label(0), QStringLiteral("Até dispensar"));
    EXPECT_EQ(AlertDuration::label(-5), QStringLiteral("Até dispensar"));
    EXPECT_EQ(AlertDuration::label(120000), QStringLiteral("2 min"));
    EXPECT_EQ(AlertDuration::label(1500), expected("1,5 s", "1.5 s"));
    EXPECT_EQ(AlertDuration::label(90000), expected("90 s", "90 s"));
    EXPECT_EQ(AlertDuration::label(250), expected("0,25 s", "0.25 s"));
    EXPECT_EQ(AlertDuration::label(1), expected("0,001 s", "0.001 s"));
}

TEST(AlertDuration, ParsesSeconds)
{
    struct Case { const char *text; std::optional<qint64> ms; };
    const Case cases[] = {
        {"1,5", 1500}, {" 1.5 \n", 1500}, {"600", 600000}, {"600.1", std::nullopt}, {"-1", std::nullopt},
        {"0", 0}, {"0.0005", 1}, {"0.0004", std::nullopt}, {"1e2", 100000}, {"", std::nullopt},
        {"1 5", std::nullopt}, {"5s", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1,5,0", std::nullopt}, {"0.0025", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertDuration::milliseconds(QString::fromUtf8(c.text)), c.ms) << c.text;
}
