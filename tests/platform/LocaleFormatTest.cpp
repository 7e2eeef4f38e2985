#include "platform/LocaleFormat.h"

#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace {

// What ICU itself writes for `skeleton` (empty: the short time) in `locale`.
QString icuWrites(const QDateTime &when, const QString &skeleton, const char *locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    if (skeleton.isEmpty()) {
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(locale)));
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icu::Locale(locale), status));
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString(reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size())), status);
        format = std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale(locale), status);
    }
    EXPECT_TRUE(U_SUCCESS(status) && format) << locale;
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

// Dates come from a table of ICU's patterns filled in with Qt's names and digits; they must read exactly
// as ICU writes them, around the clock and the calendar.
TEST(LocaleFormat, DatesFromThePatternTableReadAsIcuWritesThem)
{
    struct Locale { const char *environment; const char *icu; };
    const Locale locales[] = {
        {"en_US.UTF-8", "en_US"}, {"pt_BR.UTF-8", "pt_BR"}, {"C", "en_US_POSIX"}, {"de_DE", "de_DE"},
        {"fr_FR", "fr_FR"},       {"es_ES", "es_ES"},       {"it_IT", "it_IT"},   {"ja_JP", "ja_JP"},
        {"ko_KR", "ko_KR"},       {"zh_CN", "zh_CN"},       {"ru_RU", "ru_RU"},   {"pl_PL", "pl_PL"},
        {"en_GB", "en_GB"},       {"nl_NL", "nl_NL"},       {"tr_TR", "tr_TR"},   {"sv_SE", "sv_SE"},
        {"ar_EG", "ar_EG"},       {"hi_IN", "hi_IN"},       {"el_GR", "el_GR"},   {"uk_UA", "uk_UA"},
        {"he_IL", "he_IL"},       {"bn_BD", "bn_BD"},       {"sr_RS@latin", "sr_RS"},
    };
    const QDateTime times[] = {
        QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)),    QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)),    QDateTime(QDate(2026, 7, 19), QTime(12, 30, 0)),
        QDateTime(QDate(2026, 5, 24), QTime(0, 45, 10)), QDateTime(QDate(2026, 9, 2), QTime(13, 1, 7)),
    };
    for (const Locale &locale : locales) {
        for (const QString &skeleton : {QString(), QStringLiteral("dMMM"), QStringLiteral("EEEEdMMMM"), QStringLiteral("jms")}) {
            for (const QDateTime &when : times) {
                const QString fromTable = LocaleFormat::fromPatternTable(when, skeleton, QString::fromLatin1(locale.environment));
                EXPECT_EQ(fromTable, icuWrites(when, skeleton, locale.icu)) << locale.environment << " " << qPrintable(skeleton) << ": " << qPrintable(fromTable) << " | " << qPrintable(icuWrites(when, skeleton, locale.icu));
            }
        }
    }
}

TEST(LocaleFormat, WhatTheTableLacksIcuWrites)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(15, 4, 0));
    // A skeleton the table was not made for, and a locale whose short time has a field the table leaves out.
    EXPECT_TRUE(LocaleFormat::fromPatternTable(when, QStringLiteral("yMMMd"), QStringLiteral("en_US")).isEmpty());
    EXPECT_EQ(LocaleFormat::date(when, QStringLiteral("yMMMd"), QStringLiteral("en_US")), icuWrites(when, QStringLiteral("yMMMd"), "en_US"));
    EXPECT_TRUE(LocaleFormat::fromPatternTable(when, QString(), QStringLiteral("zh_TW")).isEmpty());
    EXPECT_EQ(LocaleFormat::shortTime(when, QStringLiteral("zh_TW")), icuWrites(when, QString(), "zh_TW"));
    // A name ICU resolves on its own way.
    EXPECT_EQ(LocaleFormat::shortTime(when, QStringLiteral("xx_YY.UTF-8")), icuWrites(when, QString(), "xx_YY"));
}
