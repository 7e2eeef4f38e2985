#pragma once

#include "platform/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A local rule: it holds when any of its groups holds, and a group holds when all of its clauses hold.
// The server's interpreter writes it; this computer judges it. This file holds the value and its JSON
// form; decoding checks no limit and no vocabulary (that is the judge's business).
struct LocalMatch
{
    // What a clause compares with: a text, a number or a list of terms.
    struct Value
    {
        enum class Kind { text, number, terms };
        Kind kind = Kind::text;
        QString text;
        double number = 0;
        QStringList terms;

        static Value makeText(QString text);
        static Value makeNumber(double number);
        static Value makeTerms(QStringList terms);

        bool operator==(const Value &other) const;
    };

    struct Clause
    {
        QString field;
        QString op;
        Value value;
        std::optional<bool> negate;
        bool operator==(const Clause &) const = default;
    };

    struct Group
    {
        QList<Clause> allOf;
        bool operator==(const Group &) const = default;
    };

    QList<Group> anyOf;
    std::optional<QString> unit; // "item" or "line"

    // The word the rule looks for: the first text, or first non-empty term, of a clause that is not
    // negated and tests "text" or "query"; none when there is none.
    std::optional<QString> anchor() const;

    // ---- judging (defined with the watchers of this computer, sitevisits/LocalMatchJudging.cpp) ----
    // Whether one JSON item holds; throws BrowserObservation::Unavailable when the rule is malformed or
    // leaves the item undecided.
    bool matches(const Json &item) const;
    // The "id" texts of the items of `current` (a JSON array of objects, or one object) to announce: with
    // `newItems`, matching items whose id `previous` does not hold; without, items that newly match or
    // match on more lines than before (nothing without `previous`). Throws the parser's error or
    // BrowserObservation::Unavailable.
    QStringList matching(const QString &current, const std::optional<QString> &previous, bool newItems) const;
    // The normalised lines of the document's "text" fields that mention the rule and hold; never fails.
    QStringList termLines(const QString &document) const;

    // ---- texts of the rule; none fails or applies a limit ----
    // The first clause text or term (as stored) that the text mentions, of clauses on "text" or "query"
    // that are not negated.
    std::optional<QString> term(const QString &text) const;
    // Whether the text mentions any text or term of any clause.
    bool mentions(const QString &text) const;
    // Every clause text and term, as stored.
    QStringList words() const;
    // The rule as a sentence in the interface language.
    QString explanation() const;

    // The form every text comparison uses: folded, only letters, numbers and white space kept (with "+",
    // "%" and decimal separators beside numbers), single spaces.
    static QString normalized(const QString &text);
    // Whether the normalised `needle` occurs in the normalised `haystack` as whole words.
    static bool containsPhrase(const QString &haystack, const QString &needle);

    bool operator==(const LocalMatch &) const = default;
};

void fromJson(const Json &json, LocalMatch &match);
Json toJson(const LocalMatch &match);
void fromJson(const Json &json, LocalMatch::Group &group);
Json toJson(const LocalMatch::Group &group);
void fromJson(const Json &json, LocalMatch::Clause &clause);
Json toJson(const LocalMatch::Clause &clause);

namespace json {
// A clause's value: a text, a number or an array of texts; an array is tried first, then a number, then
// a text.
template<>
struct Codec<LocalMatch::Value>
{
    static LocalMatch::Value decode(const Json &json);
    static Json encode(const LocalMatch::Value &value);
};
} // namespace json
