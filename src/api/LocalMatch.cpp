#include "api/LocalMatch.h"

#include "platform/JsonFields.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QLocale>

std::optional<QString> LocalMatch::anchor() const
{
    for (const Group &group : anyOf) {
        for (const Clause &clause : group.allOf) {
            if (clause.negate.value_or(false) || (clause.field != QLatin1String("text") && clause.field != QLatin1String("query")))
                continue;
            if (clause.value.kind == Value::Kind::text && !clause.value.text.isEmpty())
                return clause.value.text;
            if (clause.value.kind == Value::Kind::terms) {
                for (const QString &term : clause.value.terms) {
                    if (!term.isEmpty())
                        return term;
                }
            }
        }
    }
    return std::nullopt;
}

LocalMatch::Value LocalMatch::Value::makeText(QString text)
{
    Value v;
    v.kind = Kind::text;
    v.text = std::move(text);
    return v;
}

LocalMatch::Value LocalMatch::Value::makeNumber(double number)
{
    Value v;
    v.kind = Kind::number;
    v.number = number;
    return v;
}

LocalMatch::Value LocalMatch::Value::makeTerms(QStringList terms)
{
    Value v;
    v.kind = Kind::terms;
    v.terms = std::move(terms);
    return v;
}

bool LocalMatch::Value::operator==(const Value &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::text:
        return text == other.text;
    case Kind::number:
        return number == other.number;
    case Kind::terms:
        return terms == other.terms;
    }
    return false;
}

LocalMatch::Value json::Codec<LocalMatch::Value>::decode(const Json &j)
{
    if (j.is_array()) {
        try {
            return LocalMatch::Value::makeTerms(json::decode<QStringList>(j));
        } catch (const DecodeError &) {
        }
    }
    if (j.is_number())
        return LocalMatch::Value::makeNumber(j.get<double>());
    // The last attempt's error is the one reported.
    return LocalMatch::Value::makeText(json::decode<QString>(j));
}

Json json::Codec<LocalMatch::Value>::encode(const LocalMatch::Value &value)
{
    switch (value.kind) {
    case LocalMatch::Value::Kind::text:
        return json::encode(value.text);
    case LocalMatch::Value::Kind::number:
        return value.number;
    case LocalMatch::Value::Kind::terms:
        return json::encode(value.terms);
    }
    return nullptr;
}

constexpr auto clauseFields = json::fields(
    json::field("field", &LocalMatch::Clause::field),
    json::field("op", &LocalMatch::Clause::op),
    json::field("value", &LocalMatch::Clause::value),
    json::field("negate", &LocalMatch::Clause::negate));

void fromJson(const Json &j, LocalMatch::Clause &clause)
{
    json::readFields(j, clause, clauseFields);
}

Json toJson(const LocalMatch::Clause &clause)
{
    return json::writeFields(clause, clauseFields);
}

constexpr auto groupFields = json::fields(
    json::field("allOf", &LocalMatch::Group::allOf));

void fromJson(const Json &j, LocalMatch::Group &group)
{
    json::readFields(j, group, groupFields);
}

Json toJson(const LocalMatch::Group &group)
{
    return json::writeFields(group, groupFields);
}

constexpr auto localMatchFields = json::fields(
    json::field("anyOf", &LocalMatch::anyOf),
    json::field("unit", &LocalMatch::unit));

void fromJson(const Json &j, LocalMatch &match)
{
    json::readFields(j, match, localMatchFields);
}

Json toJson(const LocalMatch &match)
{
    return json::writeFields(match, localMatchFields);
}

namespace {

// The code point at `i`, and the index after it.
inline char32_t codePointAt(const QString &text, qsizetype &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

// One user-perceived character of a folded text: its first code point decides; combining marks that
// survive folding stay with the character before them.
struct Character
{
    qsizetype start = 0;
    qsizetype end = 0;
    char32_t first = 0;
    bool isNumber() const { return QChar::isNumber(first); }
};

bool isMark(char32_t c)
{
    if (c < 0x300)
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing
        || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

bool isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == U' ' || (c >= 0x09 && c <= 0x0D);
    return Text::isWhiteSpace(c);
}

// The character that starts at `i`.
Character characterAt(const QString &text, qsizetype i)
{
    Character c{i, i, 0};
    c.first = codePointAt(text, c.end);
    for (qsizetype next = c.end; next < text.size() && isMark(codePointAt(text, next));)
        c.end = next;
    return c;
}



// normalized() for text that is all ASCII: one character per code unit, no marks, and folding is
// lowering the case.
QString normalizedAscii(const QString &text)
{
    const auto isDigit = [&text](qsizetype i) { return i >= 0 && i < text.size() && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9'; };
    QString out(text.size(), Qt::Uninitialized);
    QChar *const data = out.data();
    qsizetype size = 0;
    bool pendingSpace = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        char16_t written = 0;
        if (c == u' ' || (c >= 0x09 && c <= 0x0D)) {
            pendingSpace = true;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            written = c;
        } else if (c >= u'A' && c <= u'Z') {
            written = c + 0x20;
        } else if (c == u'+') {
            written = isDigit(i - 1) || isDigit(i + 1) ? c : 0;
        } else if (c == u'%') {
            written = isDigit(i - 1) ? c : 0;
        } else if (c == u'.' || c == u',') {
            written = isDigit(i - 1) && isDigit(i + 1) ? u'.' : 0;
        }
        if (written == 0)
            continue;
        if (pendingSpace && size > 0)
            data[size++] = QLatin1Char(' ');
        pendingSpace = false;
        data[size++] = QChar(written);
    }
    out.truncate(size);
    return out;
}

} // namespace

QString LocalMatch::normalized(const QString &text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return normalizedAscii(text);
    const QString folded = Text::fold(text);
    // Nothing written is longer than what it comes from, so the result fits in the folded text's size.
    QString out(folded.size(), Qt::Uninitialized);
    QChar *const data = out.data();
    qsizetype size = 0;
    // Single spaces between the pieces; newlines, tabs and any other white space count as one.
    bool pendingSpace = false;
    const auto write = [&](QStringView piece) {
        if (pendingSpace && size > 0)
            data[size++] = QLatin1Char(' ');
        pendingSpace = false;
        std::copy(piece.begin(), piece.end(), data + size);
        size += piece.size();
    };
    std::optional<Character> previous;
    std::optional<Character> current;
    if (!folded.isEmpty())
        current = characterAt(folded, 0);
    while (current) {
        const std::optional<Character> next = current->end < folded.size() ? std::optional(characterAt(folded, current->end))
                                                                           : std::nullopt;
        const bool before = previous && previous->isNumber();
        const bool after = next && next->isNumber();
        const char32_t c = current->first;
        const QStringView piece = QStringView(folded).mid(current->start, current->end - current->start);
        if (isWhiteSpace(c)) {
            // White space is one code unit; marks after it are kept.
            pendingSpace = true;
            if (piece.size() > 1)
                write(piece.mid(1));
        } else if (QChar::isLetterOrNumber(c)) {
            write(piece);
        } else if (c == U'+') {
            if (before || after)
                write(u"+");
        } else if (c == U'%') {
            if (before)
                write(u"%");
        } else if (c == U'.' || c == U',') {
            if (before && after)
                write(u".");
        }
        previous = current;
        current = next;
    }
    out.truncate(size);
    return out;
}

bool LocalMatch::containsPhrase(const QString &haystack, const QString &needle)
{
    if (needle.isEmpty())
        return false;
    return (QLatin1Char(' ') + haystack + QLatin1Char(' ')).contains(QLatin1Char(' ') + needle + QLatin1Char(' '));
}

std::optional<QString> LocalMatch::term(const QString &text) const
{
    const QString haystack = normalized(text);
    for (const Group &group : anyOf) {
        for (const Clause &clause : group.allOf) {
            if (clause.negate.value_or(false) || (clause.field != QLatin1String("text") && clause.field != QLatin1String("query")))
                continue;
            if (clause.value.kind == Value::Kind::text) {
                if (clause.op == QLatin1String("contains") && containsPhrase(haystack, normalized(clause.value.text)))
                    return clause.value.text;
            } else if (clause.value.kind == Value::Kind::terms) {
                for (const QString &candidate : clause.value.terms) {
                    if (containsPhrase(haystack, normalized(candidate)))
                        return candidate;
                }
            }
        }
    }
    return std::nullopt;
}

bool LocalMatch::mentions(const QString &text) const
{
    const QString haystack = normalized(text);
    for (const QString &word : words()) {
        if (containsPhrase(haystack, normalized(word)))
            return true;
    }
    return false;
}

QStringList LocalMatch::words() const
{
    QStringList out;
    for (const Group &group : anyOf) {
        for (const Clause &clause : group.allOf) {
            if (clause.value.kind == Value::Kind::text)
                out.append(clause.value.text);
            else if (clause.value.kind == Value::Kind::terms)
                out += clause.value.terms;
        }
    }
    return out;
}

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// The shortest decimal text that reads back as the number, always with a fraction or exponent ("10.0").
QString numberText(double number)
{
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString clauseText(const LocalMatch::Clause &clause)
{
    QString out;
    if (clause.negate.value_or(false))
        out += QCoreApplication::translate("LocalMatch", "not: ");
    if (clause.field != QLatin1String("text") && clause.field != QLatin1String("query"))
        out += clause.field + QLatin1Char(' ');
    if (clause.op == QLatin1String("starts_with"))
        out += QCoreApplication::translate("LocalMatch", "starts with ");
    else if (clause.op == QLatin1String("equals"))
        out += QCoreApplication::translate("LocalMatch", "equals ");
    else if (clause.op == QLatin1String("gt"))
        out += QStringLiteral("> ");
    else if (clause.op == QLatin1String("gte"))
        out += QStringLiteral("≥ ");
    else if (clause.op == QLatin1String("lt"))
        out += QStringLiteral("< ");
    else if (clause.op == QLatin1String("lte"))
        out += QStringLiteral("≤ ");
    else
        out += QCoreApplication::translate("LocalMatch", "contains ");
    switch (clause.value.kind) {
    case LocalMatch::Value::Kind::text:
        out += quoted(clause.value.text);
        break;
    case LocalMatch::Value::Kind::number:
        out += numberText(clause.value.number);
        break;
    case LocalMatch::Value::Kind::terms: {
        QStringList terms;
        for (const QString &term : clause.value.terms)
            terms.append(quoted(term));
        out += terms.join(QStringLiteral(", "));
        break;
    }
    }
    return out;
}

} // namespace

QString LocalMatch::explanation() const
{
    QStringList groups;
    for (const Group &group : anyOf) {
        QStringList clauses;
        for (const Clause &clause : group.allOf)
            clauses.append(clauseText(clause));
        groups.append(clauses.join(QCoreApplication::translate("LocalMatch", " and ")));
    }
    const QString rule = groups.join(QLatin1Char('\n') + QCoreApplication::translate("LocalMatch", "or "));
    if (unit == QLatin1String("line"))
        return QCoreApplication::translate("LocalMatch", "Saved rule — %1. Conditions must appear on the same line.").arg(rule);
    return QCoreApplication::translate("LocalMatch", "Saved rule — %1").arg(rule);
}
