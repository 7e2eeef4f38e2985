#include "sitevisits/MoneyEcho.h"

#include <gtest/gtest.h>

TEST(MoneyEcho, CentsOfTheFirstAmount)
{
    struct Case { const char *text; std::optional<qint64> cents; };
    const Case cases[] = {
        {"R$ 1.234,56", 123456}, {"US$1,234.56", 123456}, {"€ 12.50", 1250}, {"$ 5", 500},
        {"R$ 10.000", 1000000}, {"R$ 1 234,56", 123456}, {"R$ 1\u00A0234,56", 123456}, {"£3", 300},
        {"R$ 12,5", 1200}, {"R$12,345", 1234500}, {"R$  12", std::nullopt}, {"12,50 €", std::nullopt},
        {"no money", std::nullopt}, {"$ 5 and later R$ 10,00", 500},
        {"R$ 92233720368547759", std::nullopt}, // whole part fits, its cents do not
        {"R$ 99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneyEcho::cents(QString::fromUtf8(c.text)), c.cents) << c.text;
}

TEST(MoneyEcho, PlaceOfAHost)
{
    struct Case { std::optional<QString> host; std::optional<QString> place; };
    const Case cases[] = {
        {QStringLiteral("loja.exemplo.com.br"), QStringLiteral("exemplo")},
        {QStringLiteral("pagamentos.exemplo.com"), QStringLiteral("exemplo")},
        {QStringLiteral("minha-loja.io"), QStringLiteral("minhaloja")},
        {QStringLiteral("Ação"), QStringLiteral("acao")},
        {QStringLiteral("shop.co.uk"), QStringLiteral("shop")},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("--.io"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneyEcho::place(c.host), c.place) << c.host.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(MoneyEcho, EchoesAcrossSourcesWithinTheWindow)
{
    const QString place = QStringLiteral("exemplo");
    const QString sale = QStringLiteral("Venda de R$ 10,00");
    {
        MoneyEcho echo;
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("server"), sale, 1000));
        EXPECT_TRUE(echo.isEcho(place, QStringLiteral("site"), sale, 1100));
        EXPECT_TRUE(echo.isEcho(place, QStringLiteral("third"), sale, 1150)); // the echo was not recorded
        EXPECT_FALSE(echo.isEcho(QStringLiteral("other"), QStringLiteral("site"), sale, 1100));
    }
    {
        MoneyEcho echo;
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("server"), sale, 1000));
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("site"), sale, 1200));
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("site"), sale, 1380)); // exactly 180 s after its own
    }
    {
        MoneyEcho echo;
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("A"), sale, 0));
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("A"), sale, 10));
        EXPECT_TRUE(echo.isEcho(place, QStringLiteral("B"), sale, 20));
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("A"), sale, 30));
        EXPECT_EQ(echo.toldCount(), 3);
    }
    {
        MoneyEcho echo;
        EXPECT_FALSE(echo.isEcho(std::nullopt, QStringLiteral("A"), sale, 0));
        EXPECT_FALSE(echo.isEcho(place, QStringLiteral("A"), QStringLiteral("no amount"), 0));
        EXPECT_EQ(echo.toldCount(), 0);
    }
}
