#pragma once

#include <QDateTime>
#include <QString>

// Dates, currency amounts and integers in the user's locale and time zone, as ICU writes them. The
// locale is the one the environment names now (LC_ALL, LC_MESSAGES, LANG) and the time zone the host's
// (TZ first); both are read at every call, nothing is cached. Dates are written from a table of ICU's
// patterns made at build time, with Qt's names for months and days, so that showing a time loads none of
// ICU's calendars and time zones; what the table lacks, ICU formats.
namespace LocaleFormat {

// An amount in a currency ("brl", any letter case): symbol, separators and decimals as the locale
// writes them.
QString currency(double amount, const QString &currencyCode);

// An integer with the locale's digits and grouping ("1,500", "1.500").
QString integer(qint64 value);

// Only the fields of an ICU skeleton ("EEEEdMMMM": full weekday, day, full month), ordered and
// punctuated as the locale does it.
QString date(const QDateTime &when, const QString &skeleton);

// The time of day in the locale's short style ("3:04 PM", "15:04").
QString shortTime(const QDateTime &when);

// The same, in a named locale (tests).
QString currency(double amount, const QString &currencyCode, const QString &localeName);
QString integer(qint64 value, const QString &localeName);
QString date(const QDateTime &when, const QString &skeleton, const QString &localeName);
QString shortTime(const QDateTime &when, const QString &localeName);
// Only what the pattern table writes (an empty skeleton for the short time); empty where ICU must (tests).
QString fromPatternTable(const QDateTime &when, const QString &skeleton, const QString &localeName);

} // namespace LocaleFormat
