// How content watching tells lines apart: digests, loose sameness, the bounded memory of seen lines, which
// watcher speaks for a page, cutting long pages down and the line an alert shows.

#include "support/QtPrinters.h"

#include "sitevisits/LineIdentity.h"

#include <gtest/gtest.h>

using namespace LineIdentity;

namespace {

LocalMatch rule(const char *text)
{
    return json::decode<LocalMatch>(Json::parse(text));
}

const LocalMatch pedidoRule = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains_any","value":["pedido","pix"]}]}]})");

} // namespace

TEST(LineIdentity, DigestsAreTheFirstSixBytesOfTheLinesHashAndKeepCase)
{
    EXPECT_EQ(lineDigest(QString()), QStringLiteral("e3b0c44298fc"));
    EXPECT_EQ(lineDigest(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01"));
    EXPECT_NE(lineDigest(QStringLiteral("ABC")), lineDigest(QStringLiteral("abc")));
    EXPECT_EQ(lineKey(QStringLiteral("shop.example"), QStringLiteral("abc")), QStringLiteral("shop.example\nba7816bf8f01"));
}

TEST(LineIdentity, SameLineForgivesSmallEditsButNotDifferentLines)
{
    const struct
    {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"A", "a", false},   // under two characters only exact equality counts
        {"a", "a", true},
        {"ab", "AB", true},
        {"abc", "abcd", true},     // common prefix of 3 of 3
        {"abcd", "abcdef", false}, // lengths too far apart
        {"Novo pedido #1041 pago", "Novo pedido #1042 pago", true},
        {"hello world", "world hello", false},
        {"abcdefghij", "abcdefghXY", true},
        {"abcdefghij", "abXXXXXXij", false},
        {"Promoção relâmpago", "Promoc\u0327a\u0303o relâmpago", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sameLine(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same);
        EXPECT_EQ(sameLine(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.same);
    }
}

TEST(LineIdentity, SeenLinesAreCutToTheNewestThreeThousandOnlyAboveFourThousand)
{
    SeenLines seen;
    QStringList keys;
    for (int i = 0; i < 4'000; ++i)
        keys.append(QString::number(i));
    // Key i seen at time i, so the newest are the highest numbers.
    for (int i = 0; i < 4'000; ++i)
        seeLines(seen, {keys.at(i)}, double(i));
    EXPECT_EQ(seen.size(), 4'000);

    seeLines(seen, {QStringLiteral("0")}, 5'000); // refreshed, still 4,000
    EXPECT_EQ(seen.size(), 4'000);
    seeLines(seen, {QStringLiteral("new")}, 5'001);
    ASSERT_EQ(seen.size(), 3'000);
    EXPECT_TRUE(seen.contains(QStringLiteral("new")));
    EXPECT_TRUE(seen.contains(QStringLiteral("0")));
    EXPECT_TRUE(seen.contains(QStringLiteral("3999")));
    EXPECT_TRUE(seen.contains(QStringLiteral("1002")));
    EXPECT_FALSE(seen.contains(QStringLiteral("1001")));
    EXPECT_FALSE(seen.contains(QStringLiteral("1")));
}

TEST(LineIdentity, OneWatcherSpeaksForAPageWithinTheWindow)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QString key = QStringLiteral("page|p1");
    Speakers speakers;
    EXPECT_TRUE(speak(speakers, key, first, 100, 8));
    EXPECT_FALSE(speak(speakers, key, second, 107, 8));
    EXPECT_EQ(speakers.value(key).watcher, first); // a refusal changes nothing
    EXPECT_TRUE(speak(speakers, key, first, 107, 8)); // the last speaker may always speak again
    EXPECT_TRUE(speak(speakers, key, second, 115, 8)); // exactly the window later
    EXPECT_EQ(speakers.value(key).watcher, second);

    // Above 500 entries, those 600 s old or older are dropped at the next decision.
    Speakers crowded;
    for (int i = 0; i < 501; ++i)
        crowded.insert(QString::number(i), {first, 0});
    crowded.insert(QStringLiteral("recent"), {first, 401});
    EXPECT_TRUE(speak(crowded, key, second, 1'000, 8));
    EXPECT_EQ(crowded.size(), 2);
    EXPECT_TRUE(crowded.contains(QStringLiteral("recent")));

    Speakers few;
    for (int i = 0; i < 500; ++i)
        few.insert(QString::number(i), {first, 0});
    EXPECT_TRUE(speak(few, key, second, 1'000, 8));
    EXPECT_EQ(few.size(), 501);
}

TEST(LineIdentity, LongTextsAreCutToTheFirstLineAndTheLinesTheRuleMentions)
{
    const QString filler = QStringLiteral("x").repeated(19'990);
    const QString exact = QStringLiteral("Cabeçalho\n") + filler; // 20,000 characters
    ASSERT_EQ(exact.size(), 20'000);
    EXPECT_EQ(fitting(exact, pedidoRule), exact);

    const QString longer = exact + QStringLiteral("\nNovo pedido 7\r\nnada\u2028pagou com pix");
    EXPECT_EQ(fitting(longer, pedidoRule), QStringLiteral("Cabeçalho\nNovo pedido 7\npagou com pix"));
    EXPECT_EQ(fitting(longer, std::nullopt), longer);
    EXPECT_EQ(fitting(QString(), pedidoRule), QString());
}

TEST(LineIdentity, TheShownLineIsTheTrimmedPageLineOrTheRulesTerm)
{
    const QString text = QStringLiteral("Título\n \tNovo Pedido #7 \t\nfim");
    EXPECT_EQ(shownLine(QStringLiteral("novo pedido 7"), text, pedidoRule), QStringLiteral("Novo Pedido #7"));

    const QString longLine = QStringLiteral("pedido ") + QStringLiteral("a").repeated(134); // 141 characters
    const std::optional<QString> cut = shownLine(LocalMatch::normalized(longLine), longLine, pedidoRule);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, longLine.left(139) + QChar(0x2026));
    const QString fits = longLine.left(140);
    EXPECT_EQ(shownLine(LocalMatch::normalized(fits), fits, pedidoRule), fits);

    // No line has the key: the rule's term for the key, or nothing.
    EXPECT_EQ(shownLine(QStringLiteral("pague com pix"), text, pedidoRule), QStringLiteral("pix"));
    EXPECT_EQ(shownLine(QStringLiteral("outra coisa"), text, pedidoRule), std::nullopt);
    // An empty line whose key is empty gives the term too.
    EXPECT_EQ(shownLine(QString(), QStringLiteral("a\n \nb"), pedidoRule), std::nullopt);
}

TEST(LineIdentity, GoneNewAndUnseenLines)
{
    const QStringList previous{QStringLiteral("novo pedido 1041 pago"), QStringLiteral("cliente ana"), QStringLiteral("total 10")};
    const QStringList current{QStringLiteral("cliente ana"), QStringLiteral("novo pedido 1042 pago"), QStringLiteral("pix recebido"),
                              QStringLiteral("total 10")};
    const QStringList gone = goneLines(previous, current);
    EXPECT_EQ(gone, QStringList{QStringLiteral("novo pedido 1041 pago")});

    // Known by digest, or an edit of a gone line: not new.
    const QSet<QString> known{lineDigest(QStringLiteral("cliente ana")), lineDigest(QStringLiteral("total 10"))};
    const QStringList fresh = newLines(current, known, gone);
    EXPECT_EQ(fresh, QStringList{QStringLiteral("pix recebido")});
    // Reordering alone brings nothing new.
    EXPECT_TRUE(newLines({QStringLiteral("total 10"), QStringLiteral("cliente ana")}, known, {}).isEmpty());

    SeenLines seen;
    seeLines(seen, lineKeys({QStringLiteral("pix recebido")}, QStringLiteral("shop.example")), 1);
    EXPECT_TRUE(unseenLines(fresh, QStringLiteral("shop.example"), seen).isEmpty());
    EXPECT_EQ(unseenLines(fresh, QStringLiteral("other.example"), seen), fresh);

    std::map<QString, int> states{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}};
    EXPECT_FALSE(hasStalePageState(states, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(hasStalePageState(states, {QStringLiteral("a")}));
    EXPECT_FALSE(hasStalePageState(std::map<QString, int>(), {}));

    EXPECT_EQ(firstLine(QStringLiteral("head\nbody")), QStringLiteral("head"));
    EXPECT_EQ(firstLine(QStringLiteral("only")), QStringLiteral("only"));
}
