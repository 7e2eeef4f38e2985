// Judging JSON items with a local rule: three-valued clauses (true, false, undecided), groups that need
// every clause, a rule that needs one group, and the same over the lines of an item's text or the items
// of a document.

#include "api/LocalMatch.h"

#include "platform/Text.h"
#include "readers/BrowserObservation.h"


#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Unavailable = BrowserObservation::Unavailable;

constexpr qsizetype maxGroups = 12;
constexpr qsizetype maxClauses = 12;
constexpr qsizetype maxTerms = 128;
constexpr qsizetype maxTermLength = 200;

enum class Outcome { yes, no, undecided };

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Each newline character ends a line, so CR LF leaves an empty line between; an empty text is one line.
QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

// A space at each end, for the whole-word test.
QString withSpaces(const QString &text)
{
    return QLatin1Char(' ') + text + QLatin1Char(' ');
}

// The value a clause's field names in the item, or nullptr when it is missing.
const Json *lookup(const Json &item, const QString &field)
{
    const Json *current = &item;
    for (const QString &piece : field.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!current->is_object())
            return nullptr;
        const auto it = current->find(piece.toStdString());
        if (it == current->end())
            return nullptr;
        current = &*it;
    }
    return current;
}

// The normalised texts of one item, each made once however many clauses read it.
class ItemTexts
{
public:
    explicit ItemTexts(const Json &item) : m_item(item) {}

    // The field's text, or none when it is missing or not a string. The "query" field of an address entry
    // reads as the values of its items, joined by spaces.
    std::optional<QString> raw(const QString &field) const
    {
        const Json *value = lookup(m_item, field);
        if (!value)
            return std::nullopt;
        if (field == QLatin1String("query") && value->is_array()) {
            bool objects = true;
            for (const Json &entry : *value)
                objects = objects && entry.is_object();
            if (objects) {
                QStringList values;
                for (const Json &entry : *value) {
                    const auto it = entry.find("value");
                    if (it != entry.end() && it->is_string())
                        values.append(QString::fromStdString(it->get<std::string>()));
                }
                return values.join(QLatin1Char(' '));
            }
        }
        if (!value->is_string())
            return std::nullopt;
        return QString::fromStdString(value->get<std::string>());
    }

    // The normalised text padded with a space at both ends, for the whole-word test.
    const QString *padded(const QString &field)
    {
        auto it = m_padded.find(field);
        if (it == m_padded.end()) {
            std::optional<QString> text;
            if (const std::optional<QString> value = raw(field))
                text = withSpaces(LocalMatch::normalized(*value));
            it = m_padded.emplace(field, std::move(text)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    const Json &item() const { return m_item; }

private:
    const Json &m_item;
    std::map<QString, std::optional<QString>> m_padded;
};

// Both texts normalised and padded with a space at each end; an empty needle ("  ") never occurs.
bool phraseIn(const QString &paddedHaystack, const QString &paddedNeedle)
{
    return paddedNeedle.size() > 2 && paddedHaystack.contains(paddedNeedle);
}


QString foldedAndTrimmed(const QString &text)
{
    return Text::trimmed(Text::fold(text));
}

// The folded field starts with the folded clause text, compared by user-perceived characters.
bool startsWith(const QString &field, const QString &prefix)
{
    return field.startsWith(prefix) && Text::prefix(field, Text::length(prefix)) == prefix;
}

QString textOf(const Json &item)
{
    return QString::fromStdString(item.find("text")->get<std::string>());
}

bool hasText(const Json &item)
{
    const auto it = item.find("text");
    return it != item.end() && it->is_string();
}

Json withText(const Json &item, const QString &line)
{
    Json copy = item;
    copy["text"] = line.toStdString();
    return copy;
}

// A rule with its clause texts normalised once for every item it judges in one call.
class Judge
{
public:
    explicit Judge(const LocalMatch &rule) : m_rule(rule)
    {
        for (const LocalMatch::Group &group : rule.anyOf) {
            QList<Prepared> clauses;
            for (const LocalMatch::Clause &clause : group.allOf) {
                Prepared p{&clause, {}, {}, true};
                if (clause.value.kind == LocalMatch::Value::Kind::text) {
                    p.text = withSpaces(LocalMatch::normalized(clause.value.text));
                } else if (clause.value.kind == LocalMatch::Value::Kind::terms) {
                    const QStringList &terms = clause.value.terms;
                    p.termsValid = !terms.isEmpty() && terms.size() <= maxTerms;
                    for (const QString &term : terms) {
                        p.termsValid = p.termsValid && !term.isEmpty() && Text::length(term) <= maxTermLength;
                        p.terms.append(withSpaces(LocalMatch::normalized(term)));
                    }
                }
                clauses.append(p);
            }
            m_groups.append(clauses);
        }
    }

    // The rule on one item, by its unit.
    bool matches(const Json &item) const
    {
        const std::optional<QString> &unit = m_rule.unit;
        if (!unit || *unit == QLatin1String("item"))
            return itemMatches(item);
        if (*unit != QLatin1String("line") || !item.is_object() || !hasText(item))
            throw Unavailable();
        bool failed = false;
        for (const QString &line : lines(textOf(item))) {
            try {
                if (itemMatches(withText(item, line)))
                    return true;
            } catch (const Unavailable &) {
                failed = true;
            }
        }
        if (failed)
            throw Unavailable();
        return false;
    }

private:
    struct Prepared
    {
        const LocalMatch::Clause *clause;
        QString text;      // the normalised clause text, padded
        QStringList terms; // the normalised terms, padded
        bool termsValid;
    };

    // The rule on the item as a whole.
    bool itemMatches(const Json &item) const
    {
        if (m_groups.isEmpty() || m_groups.size() > maxGroups)
            throw Unavailable();
        ItemTexts texts(item);
        bool undecided = false;
        for (const QList<Prepared> &group : m_groups) {
            if (group.isEmpty() || group.size() > maxClauses)
                throw Unavailable();
            bool anyFalse = false;
            bool anyUndecided = false;
            // Every clause is judged, so that a malformed clause after a false one still fails the rule.
            for (const Prepared &clause : group) {
                const Outcome outcome = clauseOutcome(clause, texts);
                anyFalse = anyFalse || outcome == Outcome::no;
                anyUndecided = anyUndecided || outcome == Outcome::undecided;
            }
            if (!anyFalse && !anyUndecided)
                return true;
            if (!anyFalse)
                undecided = true;
        }
        if (undecided)
            throw Unavailable();
        return false;
    }

    static Outcome clauseOutcome(const Prepared &prepared, ItemTexts &texts)
    {
        const LocalMatch::Clause &clause = *prepared.clause;
        const LocalMatch::Value &value = clause.value;
        Outcome outcome = Outcome::undecided;
        switch (value.kind) {
        case LocalMatch::Value::Kind::text: {
            const QString *field = texts.padded(clause.field);
            if (!field)
                return Outcome::undecided;
            const QString &wanted = prepared.text;
            if (wanted.size() <= 2)
                throw Unavailable();
            if (clause.op == QLatin1String("contains"))
                outcome = phraseIn(*field, wanted) ? Outcome::yes : Outcome::no;
            else if (clause.op == QLatin1String("equals"))
                outcome = *field == wanted ? Outcome::yes : Outcome::no;
            else if (clause.op == QLatin1String("starts_with"))
                outcome = startsWith(foldedAndTrimmed(*texts.raw(clause.field)), foldedAndTrimmed(value.text)) ? Outcome::yes
                                                                                                              : Outcome::no;
            else
                throw Unavailable();
            break;
        }
        case LocalMatch::Value::Kind::number: {
            const Json *field = lookup(texts.item(), clause.field);
            if (!field || !field->is_number() || field->is_boolean())
                return Outcome::undecided;
            const double number = field->get<double>();
            if (!std::isfinite(number) || !std::isfinite(value.number))
                return Outcome::undecided;
            if (clause.op == QLatin1String("gt"))
                outcome = number > value.number ? Outcome::yes : Outcome::no;
            else if (clause.op == QLatin1String("gte"))
                outcome = number >= value.number ? Outcome::yes : Outcome::no;
            else if (clause.op == QLatin1String("lt"))
                outcome = number < value.number ? Outcome::yes : Outcome::no;
            else if (clause.op == QLatin1String("lte"))
                outcome = number <= value.number ? Outcome::yes : Outcome::no;
            else
                throw Unavailable();
            break;
        }
        case LocalMatch::Value::Kind::terms: {
            if (clause.op != QLatin1String("contains_any") || !prepared.termsValid)
                throw Unavailable();
            const QString *field = texts.padded(clause.field);
            if (!field)
                return Outcome::undecided;
            outcome = std::any_of(prepared.terms.cbegin(), prepared.terms.cend(),
                                  [field](const QString &term) { return phraseIn(*field, term); })
                ? Outcome::yes
                : Outcome::no;
            break;
        }
        }
        if (clause.negate.value_or(false))
            return outcome == Outcome::yes ? Outcome::no : Outcome::yes;
        return outcome;
    }

    const LocalMatch &m_rule;
    QList<QList<Prepared>> m_groups;
};

// The items of a document (an array of objects, or one object), as an array.
Json entries(const QString &document)
{
    Json parsed = json::parse(document.toUtf8());
    if (parsed.is_object())
        return Json::array({std::move(parsed)});
    if (!parsed.is_array())
        throw DecodeError(std::string(), "the document is neither an array nor an object");
    for (const Json &element : parsed) {
        if (!element.is_object())
            throw Unavailable();
    }
    return parsed;
}

std::optional<QString> idOf(const Json &item)
{
    const auto it = item.find("id");
    if (it == item.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// How many lines of `text`, each put into a copy of `item`, hold; a line that fails fails the count.
int matchingLines(const Judge &judge, const Json &item, const QString &text)
{
    int count = 0;
    for (const QString &line : lines(text)) {
        if (judge.matches(withText(item, line)))
            ++count;
    }
    return count;
}

} // namespace

bool LocalMatch::matches(const Json &item) const
{
    return Judge(*this).matches(item);
}

QStringList LocalMatch::matching(const QString &current, const std::optional<QString> &previous, bool newItems) const
{
    const Json before = previous ? entries(*previous) : Json::array();
    const Json now = entries(current);
    const Judge judge(*this);
    QStringList reported;
    for (const Json &item : now) {
        const std::optional<QString> id = idOf(item);
        if (!id || !judge.matches(item))
            continue;
        const Json *earlier = nullptr;
        for (const Json &candidate : before) {
            if (idOf(candidate) == id) {
                earlier = &candidate;
                break;
            }
        }
        if (newItems) {
            if (!earlier)
                reported.append(*id);
            continue;
        }
        if (!previous)
            continue;
        if (!earlier || !judge.matches(*earlier)) {
            reported.append(*id);
            continue;
        }
        if (hasText(item) && hasText(*earlier) && matchingLines(judge, item, textOf(*earlier)) < matchingLines(judge, item, textOf(item)))
            reported.append(*id);
    }
    return reported;
}

QStringList LocalMatch::termLines(const QString &document) const
{
    Json items;
    try {
        items = entries(document);
    } catch (const std::exception &) {
        return {};
    }
    const Judge judge(*this);
    QStringList kept;
    for (const Json &item : items) {
        if (!hasText(item))
            continue;
        for (const QString &line : lines(textOf(item))) {
            if (!term(line))
                continue;
            try {
                if (judge.matches(withText(item, line)))
                    kept.append(normalized(line));
            } catch (const Unavailable &) {
            }
        }
    }
    return kept;
}
