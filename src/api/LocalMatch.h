#pragma once

#include "api/Json.h"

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

    bool operator==(const LocalMatch &) const = default;
};

void fromJson(const Json &json, LocalMatch &match);
Json toJson(const LocalMatch &match);
void fromJson(const Json &json, LocalMatch::Group &group);
Json toJson(const LocalMatch::Group &group);
void fromJson(const Json &json, LocalMatch::Clause &clause);
Json toJson(const LocalMatch::Clause &clause);
// A text, a number or an array of texts; an array is tried first, then a number, then a text.
void fromJson(const Json &json, LocalMatch::Value &value);
Json toJson(const LocalMatch::Value &value);
