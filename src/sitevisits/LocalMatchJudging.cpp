// Judging JSON items with a local rule: three-valued clauses (true, false, undecided), groups that need
// every clause, a rule that needs one group, and the same over the lines of an item's text or the items
// of a document.

#include "api/LocalMatch.h"

#include "platform/JsonItemReader.h"
#include "platform/Text.h"
#include "readers/BrowserObservation.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using Unavailable = BrowserObservation::Unavailable;

constexpr qsizetype maxGroups = 12;
constexpr qsizetype maxClauses = 12;
constexpr qsizetype maxTerms = 128;
constexpr qsizetype maxTermLength = 200;

enum class Outcome { yes, no, undecided };

QStringList lines(const QString &text)
{
    return Text::lines(text);
}

// A clause's field as the keys it walks through ("a.b" → "a", "b").
std::vector<std::string> fieldPath(const QString &field)
{
    std::vector<std::string> path;
    for (const QString &piece : field.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        path.push_back(piece.toStdString());
    return path;
}

// The value at `path` in the item, or nullptr when it is missing.
const Json *lookup(const Json &item, const std::vector<std::string> &path)
{
    const Json *current = &item;
    for (const std::string &piece : path) {
        if (!current->is_object())
            return nullptr;
        const auto it = current->find(piece);
        if (it == current->end())
            return nullptr;
        current = &*it;
    }
    return current;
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

// The field's text, or none when it is missing or not a string. The "query" field of an address entry
// reads as the values of its items, joined by spaces.
std::optional<QString> rawText(const Json &item, const QString &field, const std::vector<std::string> &path)
{
    const Json *value = lookup(item, path);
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

// The fields a rule reads, each once.
struct Field
{
    QString name;
    std::vector<std::string> path;
};

// What a rule reads of one item, field by field (by index among the judge's fields).
class Item
{
public:
    virtual ~Item() = default;
    // The field's text: a string, or the joined values of an address entry's query; none otherwise.
    virtual std::optional<QString> text(int field) const = 0;
    // The field's number; none when it is missing or not a number (a boolean is not one).
    virtual std::optional<double> number(int field) const = 0;
    // Whether the item is an object, and its "text" when that is a string.
    virtual bool isObject() const { return true; }
    virtual std::optional<QString> ownText() const = 0;
};

// An item of a parsed document.
class JsonItem final : public Item
{
public:
    JsonItem(const Json &item, const QList<Field> &fields) : m_item(item), m_fields(fields) {}

    std::optional<QString> text(int field) const override
    {
        const Field &f = m_fields.at(field);
        return rawText(m_item, f.name, f.path);
    }

    std::optional<double> number(int field) const override
    {
        const Json *value = lookup(m_item, m_fields.at(field).path);
        if (!value || !value->is_number() || value->is_boolean())
            return std::nullopt;
        return value->get<double>();
    }

    bool isObject() const override { return m_item.is_object(); }

    std::optional<QString> ownText() const override
    {
        if (!hasText(m_item))
            return std::nullopt;
        return textOf(m_item);
    }

private:
    const Json &m_item;
    const QList<Field> &m_fields;
};

// An item as the document reader found it; its last two fields are "id" and "text".
class ReadItem final : public Item
{
public:
    ReadItem(const JsonItemReader::Document &document, int item, int fields) : m_document(document), m_item(item), m_fields(fields) {}

    std::optional<QString> text(int field) const override
    {
        const JsonItemReader::Value &value = m_document.value(m_item, field, m_fields);
        if (value.kind != JsonItemReader::Value::Kind::string)
            return std::nullopt;
        const std::string_view text = m_document.text(value);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    std::optional<double> number(int field) const override
    {
        const JsonItemReader::Value &value = m_document.value(m_item, field, m_fields);
        if (value.kind != JsonItemReader::Value::Kind::number)
            return std::nullopt;
        return value.number;
    }

    std::optional<QString> ownText() const override { return text(m_fields - 1); }

    // The "id" when it is a string, as UTF-8.
    std::optional<std::string_view> id() const
    {
        const JsonItemReader::Value &value = m_document.value(m_item, m_fields - 2, m_fields);
        if (value.kind != JsonItemReader::Value::Kind::string)
            return std::nullopt;
        return m_document.text(value);
    }

private:
    const JsonItemReader::Document &m_document;
    int m_item;
    int m_fields;
};

// An item whose "text" is one line: a copy of another with that one key replaced.
class LineItem final : public Item
{
public:
    LineItem(const Item &item, const QString &line, const QList<Field> &fields) : m_item(item), m_line(line), m_fields(fields) {}

    std::optional<QString> text(int field) const override
    {
        const std::vector<std::string> &path = m_fields.at(field).path;
        if (!inText(path))
            return m_item.text(field);
        if (path.size() == 1)
            return m_line;
        return std::nullopt;
    }

    std::optional<double> number(int field) const override
    {
        if (inText(m_fields.at(field).path))
            return std::nullopt;
        return m_item.number(field);
    }

    std::optional<QString> ownText() const override { return m_line; }

private:
    static bool inText(const std::vector<std::string> &path) { return !path.empty() && path.front() == "text"; }

    const Item &m_item;
    const QString &m_line;
    const QList<Field> &m_fields;
};

QString foldedAndTrimmed(const QString &text)
{
    return Text::trimmed(Text::fold(text));
}

// The folded field starts with the folded clause text, compared by user-perceived characters.
bool startsWith(const QString &field, const QString &prefix)
{
    return field.startsWith(prefix) && Text::prefix(field, Text::length(prefix)) == prefix;
}

std::u16string_view viewOf(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// The phrases (normalised texts and terms) of a rule, each once. A normalised text is its words joined
// by single spaces, so a phrase occurs in a text exactly when its words occur there one after another;
// one walk over the text's words, looking each up among the phrases' first words, finds them all.
class Phrases
{
public:
    // The phrase's index; -1 for a text that normalises to nothing (it occurs nowhere).
    int add(const QString &text)
    {
        const QString phrase = LocalMatch::normalized(text);
        if (phrase.isEmpty())
            return -1;
        const auto [it, added] = m_indices.try_emplace(phrase, int(m_phrases.size()));
        if (added)
            m_phrases.append(phrase);
        return it->second;
    }

    // Once every phrase is added.
    void index()
    {
        for (qsizetype i = 0; i < m_phrases.size(); ++i) {
            const std::u16string_view phrase = viewOf(m_phrases.at(i));
            m_byFirstWord[phrase.substr(0, phrase.find(u' '))].push_back(int(i));
        }
    }

    // Which phrases occur in the normalised `text`, by index.
    void find(const QString &text, std::vector<bool> &found) const
    {
        found.assign(std::size_t(m_phrases.size()), false);
        const std::u16string_view haystack = viewOf(text);
        std::size_t start = 0;
        while (start < haystack.size()) {
            const std::size_t space = std::min(haystack.find(u' ', start), haystack.size());
            const auto it = m_byFirstWord.find(haystack.substr(start, space - start));
            if (it != m_byFirstWord.end()) {
                for (const int i : it->second) {
                    const std::u16string_view phrase = viewOf(m_phrases.at(i));
                    const std::size_t end = start + phrase.size();
                    found[std::size_t(i)] = found[std::size_t(i)]
                        || (haystack.substr(start, phrase.size()) == phrase && (end == haystack.size() || haystack[end] == u' '));
                }
            }
            start = space + 1;
        }
    }

private:
    QStringList m_phrases;
    std::unordered_map<QString, int> m_indices;
    std::unordered_map<std::u16string_view, std::vector<int>> m_byFirstWord;
};

// The normalised texts of one item, each made once however many clauses read it. One is kept for all
// the items of a judgement, so that their buffers serve item after item.
class ItemTexts
{
public:
    struct FieldText
    {
        QString normalized;
        std::vector<bool> found; // by phrase index
    };

    ItemTexts(qsizetype fields, const Phrases &phrases) : m_phrases(phrases), m_texts(std::size_t(fields)) {}

    void start(const Item &item)
    {
        m_item = &item;
        for (Slot &slot : m_texts)
            slot.state = Slot::State::unread;
    }

    // The field's normalised text and the phrases in it; nullptr when the field has no text.
    const FieldText *text(int field)
    {
        Slot &slot = m_texts[std::size_t(field)];
        if (slot.state == Slot::State::unread) {
            slot.state = Slot::State::none;
            if (const std::optional<QString> value = raw(field)) {
                slot.text.normalized = LocalMatch::normalized(*value);
                m_phrases.find(slot.text.normalized, slot.text.found);
                slot.state = Slot::State::read;
            }
        }
        return slot.state == Slot::State::read ? &slot.text : nullptr;
    }

    std::optional<QString> raw(int field) const { return m_item->text(field); }

    std::optional<double> number(int field) const { return m_item->number(field); }

private:
    struct Slot
    {
        enum class State : std::uint8_t { unread, none, read };
        State state = State::unread;
        FieldText text;
    };

    const Item *m_item = nullptr;
    const Phrases &m_phrases;
    std::vector<Slot> m_texts;
};

enum class Op { contains, equals, startsWith, gt, gte, lt, lte, containsAny, unknown };

Op opOf(const QString &op)
{
    static const std::pair<QLatin1String, Op> names[] = {
        {QLatin1String("contains"), Op::contains}, {QLatin1String("equals"), Op::equals},
        {QLatin1String("starts_with"), Op::startsWith}, {QLatin1String("gt"), Op::gt},
        {QLatin1String("gte"), Op::gte}, {QLatin1String("lt"), Op::lt},
        {QLatin1String("lte"), Op::lte}, {QLatin1String("contains_any"), Op::containsAny},
    };
    for (const auto &[name, value] : names) {
        if (op == name)
            return value;
    }
    return Op::unknown;
}

// A rule made ready once for every item it judges in one call: clause texts normalised, phrases and
// fields gathered, operators read.
class Judge
{
public:
    Q_DISABLE_COPY_MOVE(Judge)

    explicit Judge(const LocalMatch &rule) : m_rule(rule)
    {
        // A clause that occurs more than once is prepared, and judged on an item, once.
        QHash<ClauseKey, int> distinct;
        std::vector<std::vector<int>> groups;
        for (const LocalMatch::Group &group : rule.anyOf) {
            std::vector<int> &clauses = groups.emplace_back();
            for (const LocalMatch::Clause &clause : group.allOf) {
                const ClauseKey key{fieldIndex(clause.field), clause};
                auto it = distinct.constFind(key);
                if (it == distinct.cend()) {
                    it = distinct.insert(key, int(m_clauses.size()));
                    m_clauses.push_back(prepared(clause, key.field));
                }
                clauses.push_back(*it);
            }
        }
        m_words = (m_clauses.size() + 63) / 64;
        for (const std::vector<int> &clauses : groups) {
            m_groups.push_back({qsizetype(clauses.size()), m_masks.size()});
            m_masks.resize(m_masks.size() + m_words);
            for (const int clause : clauses)
                m_masks[m_groups.back().mask + std::size_t(clause) / 64] |= bit(clause);
        }
        m_phrases.index();
        m_judged.resize(m_words);
        m_false.resize(m_words);
        m_undecided.resize(m_words);
        m_texts.emplace(m_fields.size(), m_phrases);
    }

    // The rule on one item, by its unit.
    bool matches(const Item &item)
    {
        const std::optional<QString> &unit = m_rule.unit;
        if (!unit || *unit == QLatin1String("item"))
            return itemMatches(item);
        const std::optional<QString> text = item.isObject() ? item.ownText() : std::nullopt;
        if (*unit != QLatin1String("line") || !text)
            throw Unavailable();
        bool failed = false;
        for (const QString &line : lines(*text)) {
            try {
                if (itemMatches(LineItem(item, line, m_fields)))
                    return true;
            } catch (const Unavailable &) {
                failed = true;
            }
        }
        if (failed)
            throw Unavailable();
        return false;
    }

    // A copy of `item` whose "text" is `line`.
    bool lineMatches(const Item &item, const QString &line) { return matches(LineItem(item, line, m_fields)); }

    const QList<Field> &fields() const { return m_fields; }

private:
    struct Prepared
    {
        const LocalMatch::Clause *clause;
        Op op;
        int field;
        QString text;             // the normalised clause text
        QString prefix;           // the folded and trimmed clause text, for starts_with
        std::vector<int> phrases; // the clause text's or terms' phrase indices
        bool termsValid = true;
    };

    // A clause with its field by index; clauses that are equal as keys are judged alike on every item.
    struct ClauseKey
    {
        int field;
        const LocalMatch::Clause &clause;

        bool operator==(const ClauseKey &other) const
        {
            const LocalMatch::Value &a = clause.value;
            const LocalMatch::Value &b = other.clause.value;
            return field == other.field && clause.op == other.clause.op
                && clause.negate.value_or(false) == other.clause.negate.value_or(false) && a.kind == b.kind && a.text == b.text
                && std::memcmp(&a.number, &b.number, sizeof(double)) == 0 && a.terms == b.terms;
        }

        friend std::size_t qHash(const ClauseKey &key, std::size_t seed = 0)
        {
            const LocalMatch::Value &value = key.clause.value;
            return qHashMulti(seed, key.field, key.clause.op, int(value.kind), value.text, value.terms.size());
        }
    };

    Prepared prepared(const LocalMatch::Clause &clause, int field)
    {
        Prepared p{&clause, opOf(clause.op), field};
        if (clause.value.kind == LocalMatch::Value::Kind::text) {
            p.text = LocalMatch::normalized(clause.value.text);
            if (p.op == Op::contains)
                p.phrases.push_back(m_phrases.add(clause.value.text));
            else if (p.op == Op::startsWith)
                p.prefix = foldedAndTrimmed(clause.value.text);
        } else if (clause.value.kind == LocalMatch::Value::Kind::terms) {
            const QStringList &terms = clause.value.terms;
            p.termsValid = !terms.isEmpty() && terms.size() <= maxTerms;
            for (const QString &term : terms) {
                p.termsValid = p.termsValid && !term.isEmpty() && Text::length(term) <= maxTermLength;
                p.phrases.push_back(m_phrases.add(term));
            }
        }
        return p;
    }

    int fieldIndex(const QString &name)
    {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).name == name)
                return int(i);
        }
        m_fields.append({name, fieldPath(name)});
        return int(m_fields.size() - 1);
    }

    // The rule on the item as a whole.
    bool itemMatches(const Item &item)
    {
        if (m_groups.empty() || m_groups.size() > std::size_t(maxGroups))
            throw Unavailable();
        m_texts->start(item);
        std::fill(m_judged.begin(), m_judged.end(), 0);
        std::fill(m_false.begin(), m_false.end(), 0);
        std::fill(m_undecided.begin(), m_undecided.end(), 0);
        bool undecided = false;
        for (const Group &group : m_groups) {
            if (group.size == 0 || group.size > maxClauses)
                throw Unavailable();
            // Every clause of the group is judged, so that a malformed clause beside a false one still
            // fails the rule; as any failure is the same failure, the order they are judged in does not
            // matter.
            bool anyFalse = false;
            bool anyUndecided = false;
            for (std::size_t w = 0; w < m_words; ++w) {
                const std::uint64_t mask = m_masks[group.mask + w];
                for (std::uint64_t pending = mask & ~m_judged[w]; pending != 0; pending &= pending - 1) {
                    const int clause = int(w * 64) + std::countr_zero(pending);
                    const Outcome outcome = clauseOutcome(m_clauses[std::size_t(clause)], *m_texts);
                    m_judged[w] |= bit(clause);
                    if (outcome == Outcome::no)
                        m_false[w] |= bit(clause);
                    else if (outcome == Outcome::undecided)
                        m_undecided[w] |= bit(clause);
                }
                anyFalse = anyFalse || (mask & m_false[w]) != 0;
                anyUndecided = anyUndecided || (mask & m_undecided[w]) != 0;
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

    static Outcome verdict(bool holds) { return holds ? Outcome::yes : Outcome::no; }

    static Outcome clauseOutcome(const Prepared &prepared, ItemTexts &texts)
    {
        const LocalMatch::Clause &clause = *prepared.clause;
        const LocalMatch::Value &value = clause.value;
        Outcome outcome = Outcome::undecided;
        switch (value.kind) {
        case LocalMatch::Value::Kind::text: {
            const ItemTexts::FieldText *field = texts.text(prepared.field);
            if (!field)
                return Outcome::undecided;
            if (prepared.text.isEmpty())
                throw Unavailable();
            if (prepared.op == Op::contains)
                outcome = verdict(field->found[std::size_t(prepared.phrases.front())]);
            else if (prepared.op == Op::equals)
                outcome = verdict(field->normalized == prepared.text);
            else if (prepared.op == Op::startsWith)
                outcome = verdict(startsWith(foldedAndTrimmed(*texts.raw(prepared.field)), prepared.prefix));
            else
                throw Unavailable();
            break;
        }
        case LocalMatch::Value::Kind::number: {
            const std::optional<double> field = texts.number(prepared.field);
            if (!field)
                return Outcome::undecided;
            const double number = *field;
            if (!std::isfinite(number) || !std::isfinite(value.number))
                return Outcome::undecided;
            if (prepared.op == Op::gt)
                outcome = verdict(number > value.number);
            else if (prepared.op == Op::gte)
                outcome = verdict(number >= value.number);
            else if (prepared.op == Op::lt)
                outcome = verdict(number < value.number);
            else if (prepared.op == Op::lte)
                outcome = verdict(number <= value.number);
            else
                throw Unavailable();
            break;
        }
        case LocalMatch::Value::Kind::terms: {
            if (prepared.op != Op::containsAny || !prepared.termsValid)
                throw Unavailable();
            const ItemTexts::FieldText *field = texts.text(prepared.field);
            if (!field)
                return Outcome::undecided;
            outcome = verdict(std::any_of(prepared.phrases.cbegin(), prepared.phrases.cend(),
                                          [field](int i) { return i >= 0 && field->found[std::size_t(i)]; }));
            break;
        }
        }
        if (clause.negate.value_or(false))
            return outcome == Outcome::yes ? Outcome::no : Outcome::yes;
        return outcome;
    }

    const LocalMatch &m_rule;
    std::vector<Prepared> m_clauses;  // each distinct clause once
    // Each group's size (repeats counted) and where its clauses, a bit each, start in m_masks.
    struct Group
    {
        qsizetype size;
        std::size_t mask;
    };
    static std::uint64_t bit(int clause) { return std::uint64_t(1) << (clause % 64); }
    std::vector<Group> m_groups;
    std::size_t m_words = 0; // bit words per group
    std::vector<std::uint64_t> m_masks;
    QList<Field> m_fields;
    Phrases m_phrases;
    // What one item has shown so far: its clauses' outcomes and its fields' texts.
    std::vector<std::uint64_t> m_judged;
    std::vector<std::uint64_t> m_false;
    std::vector<std::uint64_t> m_undecided;
    std::optional<ItemTexts> m_texts;
};

const char *const notItems = "the document is neither an array nor an object";

// The items of a document (an array of objects, or one object), as an array.
Json entries(const QString &document)
{
    Json parsed = json::parse(document.toUtf8());
    if (parsed.is_object())
        return Json::array({std::move(parsed)});
    if (!parsed.is_array())
        throw DecodeError(std::string(), notItems);
    for (const Json &element : parsed) {
        if (!element.is_object())
            throw Unavailable();
    }
    return parsed;
}

// The items of a document as `entries` finds them, read for the judge: its fields, then "id" and "text".
class Items
{
public:
    Items(const JsonItemReader &reader, const QString &document)
    {
        const QByteArray bytes = document.toUtf8();
        m_document = reader.read(bytes);
        m_fields = reader.fieldCount();
        if (m_document.shape == JsonItemReader::Shape::invalid) {
            json::parse(bytes); // the parser's own error
            throw DecodeError(std::string(), "invalid JSON");
        }
        if (m_document.shape == JsonItemReader::Shape::other)
            throw DecodeError(std::string(), notItems);
        if (!m_document.objectsOnly)
            throw Unavailable();
    }

    int size() const { return m_document.items; }
    ReadItem at(int item) const { return ReadItem(m_document, item, m_fields); }

private:
    JsonItemReader::Document m_document;
    int m_fields = 0;
};

// The reader of what `judge` reads of an item, with "id" and "text" after the judge's fields.
JsonItemReader readerFor(const Judge &judge)
{
    std::vector<JsonItemReader::Field> fields;
    for (const Field &field : judge.fields())
        fields.push_back({field.path, field.name == QLatin1String("query")});
    fields.push_back({{"id"}, false});
    fields.push_back({{"text"}, false});
    return JsonItemReader(std::move(fields));
}

// How many lines of `text`, each put into a copy of `item`, hold; a line that fails fails the count.
int matchingLines(Judge &judge, const Item &item, const QString &text)
{
    int count = 0;
    for (const QString &line : lines(text)) {
        if (judge.lineMatches(item, line))
            ++count;
    }
    return count;
}

} // namespace

bool LocalMatch::matches(const Json &item) const
{
    Judge judge(*this);
    return judge.matches(JsonItem(item, judge.fields()));
}

QStringList LocalMatch::matching(const QString &current, const std::optional<QString> &previous, bool newItems) const
{
    Judge judge(*this);
    const JsonItemReader reader = readerFor(judge);
    const std::optional<Items> before = previous ? std::optional<Items>(std::in_place, reader, *previous) : std::nullopt;
    const Items now(reader, current);
    // The first earlier item of each id.
    std::unordered_map<std::string_view, int> earlierById;
    for (int i = 0; before && i < before->size(); ++i) {
        if (const std::optional<std::string_view> id = before->at(i).id())
            earlierById.try_emplace(*id, i);
    }
    QStringList reported;
    for (int i = 0; i < now.size(); ++i) {
        const ReadItem item = now.at(i);
        const std::optional<std::string_view> id = item.id();
        if (!id || !judge.matches(item))
            continue;
        const auto found = earlierById.find(*id);
        const std::optional<ReadItem> earlier = found == earlierById.end() ? std::nullopt : std::optional(before->at(found->second));
        const QString idText = QString::fromUtf8(id->data(), qsizetype(id->size()));
        if (newItems) {
            if (!earlier)
                reported.append(idText);
            continue;
        }
        if (!previous)
            continue;
        if (!earlier || !judge.matches(*earlier)) {
            reported.append(idText);
            continue;
        }
        const std::optional<QString> earlierText = earlier->ownText();
        const std::optional<QString> currentText = item.ownText();
        if (earlierText && currentText && matchingLines(judge, item, *earlierText) < matchingLines(judge, item, *currentText))
            reported.append(idText);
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
    Judge judge(*this);
    QStringList kept;
    for (const Json &item : items) {
        if (!hasText(item))
            continue;
        const JsonItem fields(item, judge.fields());
        for (const QString &line : lines(textOf(item))) {
            if (!term(line))
                continue;
            try {
                if (judge.lineMatches(fields, line))
                    kept.append(normalized(line));
            } catch (const Unavailable &) {
            }
        }
    }
    return kept;
}
