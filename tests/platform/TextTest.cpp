#include "platform/Text.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <memory>

TEST(Text, CountsUserPerceivedCharacters)
{
    struct Case { const char *text; qsizetype length; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\u0301", 1},                         // a + combining acute
        {"\U0001F1E7\U0001F1F7", 1},            // one flag, two scalars
        {"\U0001F44D\U0001F3FD", 1},            // thumbs up with a skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // a family joined by ZWJ
        {"R$ 10", 5},
        {"a\r\nb", 3},                          // CR LF is one character
        {"a\n\rb\r", 5},                        // LF CR is two
        {"\r\n\r\n", 2},
        {"x\r\n\u00E9", 3},                     // the same outside ASCII
        {"a\u00AD\u0085\u02FF\u00B7", 5},      // soft hyphen, next line, a modifier letter
        {"e\u0301\u02FF\u0300", 2},             // marks join the character before them
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::length(QString::fromUtf8(c.text)), c.length) << c.text;
}

// Text below the combining marks is counted without a break iterator; it must count as one would.
TEST(Text, CountsTextBeforeTheCombiningMarksAsTheBreakRulesDo)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    const auto graphemes = [&](const QString &text) {
        const icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        breaks->setText(s);
        qsizetype n = 0;
        while (breaks->next() != icu::BreakIterator::DONE)
            ++n;
        return n;
    };
    for (char16_t c = 0; c < 0x310; ++c) {
        for (const QString &text : {QString(QChar(c)) + QStringLiteral("a\r"), QStringLiteral("\r") + QChar(c) + QStringLiteral("\n"),
                                    QStringLiteral("\u00E9") + QChar(c) + QChar(c)})
            EXPECT_EQ(Text::length(text), graphemes(text)) << std::hex << unsigned(c);
    }
}

TEST(Text, WhiteSpaceIsTheUnicodeProperty)
{
    for (char32_t c = 0; c < 0x3100; ++c)
        EXPECT_EQ(Text::isWhiteSpace(c), u_isUWhiteSpace(UChar32(c)) != 0) << std::hex << unsigned(c);
}

TEST(Text, PrefixNeverSplitsACharacter)
{
    const QString text = QString::fromUtf8("ab\U0001F1E7\U0001F1F7cd");
    EXPECT_EQ(Text::prefix(text, 3), QString::fromUtf8("ab\U0001F1E7\U0001F1F7"));
    EXPECT_EQ(Text::prefix(text, 0), QString());
    EXPECT_EQ(Text::prefix(text, 99), text);
}

TEST(Text, FoldsCaseAndDiacritics)
{
    EXPECT_EQ(Text::fold(QString::fromUtf8("Ação")), Text::fold(QStringLiteral("acao")));
    EXPECT_EQ(Text::fold(QString::fromUtf8("ÉCOLE")), QStringLiteral("ecole"));
    EXPECT_EQ(Text::fold(QString::fromUtf8("Straße")), QStringLiteral("strasse"));
    EXPECT_NE(Text::fold(QStringLiteral("loja")), Text::fold(QStringLiteral("lojas")));
}

// Latin-1 folds without the normaliser; every character must fold as it does beside one that needs it
// (A with macron, folded to "a").
TEST(Text, FoldsLatinOneAsTheNormaliserDoes)
{
    for (char16_t c = 0; c < 0x100; ++c) {
        const QString alone(QChar{c});
        EXPECT_EQ(Text::fold(alone) + QLatin1Char('a'), Text::fold(alone + QChar(0x0100))) << std::hex << unsigned(c);
    }
    EXPECT_EQ(Text::fold(QString::fromUtf8("Maçã · PEDIDO Nº 12")), QString::fromUtf8("maca · pedido nº 12"));
}

TEST(Text, FoldsMixedTextAsAWhole)
{
    const QString omegas(40, QChar(0x03A9));
    const QString sharpS(40, QChar(0x00DF));
    const std::pair<QString, QString> cases[] = {
        {QString::fromUtf8("Promoção À VISTA — já"), QString::fromUtf8("promocao a vista — ja")},
        {QString::fromUtf8("İSTANBUL"), QStringLiteral("istanbul")},
        {QString::fromUtf8("e\u0301 x\u0338="), QStringLiteral("e x=")},      // loose combining marks go
        {QString::fromUtf8("ﬁle ŉ"), QString::fromUtf8("file ʼn")},            // folds that grow
        {QString::fromUtf8("ΣΑΣ ς Ά"), QString::fromUtf8("σασ σ α")},
        {QString::fromUtf8("한국 \u09CB"), QString::fromUtf8("한국 \u09CB")},   // composed again after stripping
        {omegas, QString(40, QChar(0x03C9))},                                 // long runs of other letters
        {QStringLiteral("a") + sharpS, QStringLiteral("a") + QString(80, QLatin1Char('s'))},
    };
    for (const auto &[text, folded] : cases)
        EXPECT_EQ(Text::fold(text), folded) << text.toStdString();
}

TEST(Text, Trimming)
{
    EXPECT_EQ(Text::trimmed(QString::fromUtf8("\u00A0 x \n")), QStringLiteral("x"));
    EXPECT_EQ(Text::trimmedKeepingNewlines(QStringLiteral(" \nx\n ")), QStringLiteral("\nx\n"));
    EXPECT_EQ(Text::trimmedOf(QStringLiteral("--: a :-"), QStringLiteral("-: ")), QStringLiteral("a"));
}

TEST(Text, FormatsNumbersInTheLocale)
{
    EXPECT_EQ(Text::formatNumber(1.5, 0, 3, QStringLiteral("pt_BR.UTF-8")), QStringLiteral("1,5"));
    EXPECT_EQ(Text::formatNumber(1.5, 0, 3, QStringLiteral("en_US")), QStringLiteral("1.5"));
    EXPECT_EQ(Text::formatNumber(1234.25, 0, 3, QStringLiteral("en_US")), QStringLiteral("1,234.25"));
    EXPECT_EQ(Text::formatNumber(2, 0, 3, QStringLiteral("C")), QStringLiteral("2"));
}

TEST(TextRegex, IcuSyntaxWithLookbehindAndGroups)
{
    Text::Regex re(QStringLiteral("(?<=[.!?])\\s+|; "));
    ASSERT_TRUE(re.isValid());
    const auto m = re.firstMatch(QStringLiteral("One. Two; three"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 4);
    EXPECT_EQ(m->end, 5);

    Text::Regex money(QStringLiteral("(R\\$|\\$)\\s?(\\d+)"));
    const auto all = money.allMatches(QStringLiteral("R$ 10 and $5"));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].captured(1), QStringLiteral("R$"));
    EXPECT_EQ(all[1].captured(2), QStringLiteral("5"));

    EXPECT_TRUE(Text::Regex(QStringLiteral("^/c/[A-Za-z0-9-]+$")).matches(QStringLiteral("/c/abc-1")));
    EXPECT_FALSE(Text::Regex(QStringLiteral("[A-Z]+")).matches(QStringLiteral("ABc")));
    EXPECT_TRUE(Text::Regex(QStringLiteral("[a-z]+"), true).matches(QStringLiteral("ABc")));
    EXPECT_FALSE(Text::Regex(QStringLiteral("(unclosed")).isValid());
    EXPECT_FALSE(Text::Regex(QStringLiteral("(unclosed")).contains(QStringLiteral("unclosed")));
}
