#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Unicode text work over ICU: user-perceived characters, folding, number formatting and regular
// expressions in the ICU syntax. Indices are in UTF-16 code units, as QString counts them.
namespace Text {

// The number of user-perceived characters (extended grapheme clusters).
qsizetype length(const QString &text);

// The pieces between newline characters (line feed, vertical tab, form feed, carriage return, next line,
// line and paragraph separators): CR LF leaves an empty piece between; an empty text is one piece.
QStringList lines(const QString &text);

// The user-perceived characters of the text, in order.
QStringList characters(const QString &text);

// The first `count` user-perceived characters.
QString prefix(const QString &text, qsizetype count);

// At most `count` user-perceived characters of the text: the text itself when it is no longer.
QString bounded(const QString &text, qsizetype count);

// Text with no control characters, line or paragraph separators or unpaired surrogates: safe to put on
// one line of a log, a header or a file.
bool isPrintable(const QString &text);

// Case- and diacritic-insensitive form, independent of any locale: "Ação" and "acao" fold alike.
QString fold(const QString &text);

// Unicode White_Space.
bool isWhiteSpace(char32_t c);

// Trims white space and newlines at both ends.
QString trimmed(const QString &text);
// Trims white space other than newlines at both ends.
QString trimmedKeepingNewlines(const QString &text);
// Trims every character of `set` at both ends.
QString trimmedOf(const QString &text, const QString &set);

// A number in the user's locale (decimal separator and grouping as the locale does it).
QString formatNumber(double value, int minFractionDigits, int maxFractionDigits);
// The same in a named locale ("pt_BR", "en_US").
QString formatNumber(double value, int minFractionDigits, int maxFractionDigits, const QString &localeName);

// A compiled regular expression in the ICU syntax. Safe to share between threads.
class Regex
{
public:
    struct Match
    {
        qsizetype start = 0;
        qsizetype end = 0;
        QStringList groups; // group 0 is the whole match; a group that took no part is a null QString
        QString captured(int group = 0) const { return group < groups.size() ? groups.at(group) : QString(); }
    };

    explicit Regex(const QString &pattern, bool caseInsensitive = false);
    ~Regex();
    Regex(const Regex &) = delete;
    Regex &operator=(const Regex &) = delete;

    bool isValid() const;
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0) const;
    QList<Match> allMatches(const QString &text) const;
    // The whole text matches.
    bool matches(const QString &text) const;
    // Some part of the text matches.
    bool contains(const QString &text) const { return firstMatch(text).has_value(); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Text
