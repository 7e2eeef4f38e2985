// Local rules judged on JSON items and documents, and the texts derived from a rule; with property
// checks over rules and items from a small generator.

#include "support/QtPrinters.h"
#include "support/Language.h"

#include "api/LocalMatch.h"
#include "readers/BrowserObservation.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace {

using Unavailable = BrowserObservation::Unavailable;

LocalMatch rule(const char *text)
{
    return json::decode<LocalMatch>(Json::parse(text));
}

Json item(const char *text)
{
    return Json::parse(text);
}

// true, false, or nullopt when the rule throws.
std::optional<bool> verdict(const LocalMatch &match, const Json &subject)
{
    try {
        return match.matches(subject);
    } catch (const Unavailable &) {
        return std::nullopt;
    }
}

LocalMatch::Clause clause(QString field, QString op, LocalMatch::Value value, std::optional<bool> negate = std::nullopt)
{
    return {std::move(field), std::move(op), std::move(value), negate};
}

LocalMatch oneClause(LocalMatch::Clause c)
{
    LocalMatch m;
    m.anyOf = {LocalMatch::Group{{std::move(c)}}};
    return m;
}

} // namespace

TEST(LocalMatchJudging, Normalisation)
{
    const std::pair<const char *, const char *> cases[] = {
        {"R$ 1.234,56", "r 1.234.56"},
        {"50%", "50%"},
        {"tel. +55 (11) 12-34", "tel +55 11 1234"},
        {"e-mail", "email"},
        {"Ação Rápida", "acao rapida"},
        {"?!…—", ""},
        {"  a\n\tb  ", "a b"},
        {"%5 ,5 5, .5", "5 5 5 5"},
        {"a+b 1+ +1", "ab 1+ +1"},
        {"İSTANBUL Straße", "istanbul strasse"},
        {"a \u20DDb", "a \u20DDb"},   // a mark after white space stays, after one space
        {"\u20DDx 1\u20DD,5", "x 1\u20DD.5"}, // a leading mark goes; a mark stays with its digit
    };
    for (const auto &[input, output] : cases)
        EXPECT_EQ(LocalMatch::normalized(QString::fromUtf8(input)), QString::fromUtf8(output)) << input;
}

TEST(LocalMatchJudging, Clauses)
{
    struct Case
    {
        const char *rule;
        const char *item;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        // whole words only: the points between letters go, so the host is one word
        {R"({"anyOf":[{"allOf":[{"field":"host","op":"contains","value":"exemplo"}]}]})", R"({"host":"shop.exemplo.com"})", false},
        {R"({"anyOf":[{"allOf":[{"field":"host","op":"contains","value":"shop.exemplo.com"}]}]})", R"({"host":"shop.exemplo.com"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"bar"}]}]})", R"({"t":"foobar baz"})", false},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"bar"}]}]})", R"({"t":"foo bar baz"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"Bar  Baz"}]}]})", R"({"t":"foo bar baz"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"equals","value":"Ação!"}]}]})", R"({"t":" acao "})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"starts_with","value":" Pedido"}]}]})", R"({"t":"  pedido #12"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"starts_with","value":"#1"}]}]})", R"({"t":"#12"})", true},
        // a text clause that normalises to nothing fails as soon as its field is a string, even negated
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"?!","negate":true}]}]})", R"({"t":"x"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"?!"}]}]})", R"({"u":"x"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"gt","value":"x"}]}]})", R"({"t":"x"})", std::nullopt},
        // numbers: booleans and texts are not numbers
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"gte","value":10}]}]})", R"({"n":10})", true},
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"lt","value":10}]}]})", R"({"n":10})", false},
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"gt","value":0}]}]})", R"({"n":true})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"gt","value":0}]}]})", R"({"n":"10"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"contains","value":0}]}]})", R"({"n":1})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"n","op":"contains","value":0}]}]})", R"({})", std::nullopt},
        // terms: checked even when the field is missing
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains_any","value":["x","y z"]}]}]})", R"({"t":"a y z"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains_any","value":["?","x"]}]}]})", R"({"t":"b"})", false},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":["x"]}]}]})", R"({})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains_any","value":[]}]}, {"allOf":[]}]})", R"({})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains_any","value":[""]}]}]})", R"({"t":"x"})", std::nullopt},
        // three-valued groups
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"no"},{"field":"m","op":"contains","value":"x"}]}]})",
         R"({"t":"yes"})", false},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"yes"},{"field":"m","op":"contains","value":"x"}]}]})",
         R"({"t":"yes"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"m","op":"contains","value":"x"}]},{"allOf":[{"field":"t","op":"contains","value":"yes"}]}]})",
         R"({"t":"yes"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"m","op":"contains","value":"x","negate":true}]}]})", R"({"t":"yes"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"yes"}]},{"allOf":[]}]})", R"({"t":"yes"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"no"}]},{"allOf":[]}]})", R"({"t":"yes"})", std::nullopt},
        {R"({"anyOf":[]})", R"({"t":"yes"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"t","op":"contains","value":"yes"}]}],"unit":"page"})", R"({"t":"yes"})", std::nullopt},
        // paths and the query of an address entry
        {R"({"anyOf":[{"allOf":[{"field":"a.b","op":"equals","value":"x"}]}]})", R"({"a":{"b":"x"}})", true},
        {R"({"anyOf":[{"allOf":[{"field":"a..b","op":"equals","value":"x"}]}]})", R"({"a":{"b":"x"}})", true},
        {R"({"anyOf":[{"allOf":[{"field":"a.b","op":"equals","value":"x"}]}]})", R"({"a":"x"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"query","op":"equals","value":"a"}]}]})",
         R"({"query":[{"name":"q","value":"a"},{"name":"x"}]})", true},
        // lines: conditions on different lines do not hold together
        {R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"},{"field":"text","op":"contains","value":"b"}]}],"unit":"line"})",
         R"({"text":"a\nb"})", false},
        {R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"},{"field":"text","op":"contains","value":"b"}]}],"unit":"line"})",
         R"({"text":"x\r\na b"})", true},
        {R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"}]}],"unit":"line"})", R"({"t":"a"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"},{"field":"n","op":"gt","value":1}]}],"unit":"line"})",
         R"({"text":"b\na"})", std::nullopt},
        {R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"},{"field":"n","op":"gt","value":1}]}],"unit":"line"})",
         R"({"text":"b\na","n":2})", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verdict(rule(c.rule), item(c.item)), c.expected) << c.rule << " on " << c.item;
}

TEST(LocalMatchJudging, LinesWhereOneThrowsAndOneHolds)
{
    // The second line's number clause cannot be decided; the third holds.
    LocalMatch m = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"ok"}]},
                                      {"allOf":[{"field":"text","op":"contains","value":"maybe"},{"field":"n","op":"gt","value":1}]}],
                            "unit":"line"})");
    EXPECT_EQ(verdict(m, item(R"({"text":"none\nmaybe\nok"})")), true);
    EXPECT_EQ(verdict(m, item(R"({"text":"none\nmaybe\nnone"})")), std::nullopt);
    EXPECT_EQ(verdict(m, item(R"({"text":"none\nnone"})")), false);
}

TEST(LocalMatchJudging, LimitsAtTheirBoundaries)
{
    const auto holding = clause(QStringLiteral("t"), QStringLiteral("contains"), LocalMatch::Value::makeText(QStringLiteral("x")));
    const auto failing = clause(QStringLiteral("t"), QStringLiteral("contains"), LocalMatch::Value::makeText(QStringLiteral("y")));
    const Json subject = item(R"({"t":"x"})");
    for (int groups : {12, 13}) {
        LocalMatch m;
        for (int i = 0; i < groups; ++i)
            m.anyOf.append(LocalMatch::Group{{i + 1 == groups ? holding : failing}});
        EXPECT_EQ(verdict(m, subject), groups == 12 ? std::optional<bool>(true) : std::nullopt) << groups << " groups";
        // 13 groups decode, and fail only when judged
        EXPECT_EQ(json::decode<LocalMatch>(toJson(m)), m);
    }
    for (int clauses : {12, 13}) {
        LocalMatch m;
        m.anyOf.append(LocalMatch::Group{QList<LocalMatch::Clause>(clauses, holding)});
        EXPECT_EQ(verdict(m, subject), clauses == 12 ? std::optional<bool>(true) : std::nullopt) << clauses << " clauses";
    }
    for (int count : {128, 129}) {
        QStringList terms(count, QStringLiteral("z"));
        terms.last() = QStringLiteral("x");
        const LocalMatch m = oneClause(clause(QStringLiteral("t"), QStringLiteral("contains_any"), LocalMatch::Value::makeTerms(terms)));
        EXPECT_EQ(verdict(m, subject), count == 128 ? std::optional<bool>(true) : std::nullopt) << count << " terms";
        // beside a false clause the group is false, unless the terms are over the limit
        LocalMatch beside = m;
        beside.anyOf.first().allOf.prepend(failing);
        EXPECT_EQ(verdict(beside, item(R"({"t":"x"})")), count == 128 ? std::optional<bool>(false) : std::nullopt);
    }
    for (int length : {200, 201}) {
        // user-perceived characters: "é" written as e and a combining accent counts once
        const QString term = QString(length - 1, QLatin1Char('x')) + QStringLiteral("e\u0301");
        const LocalMatch m = oneClause(
            clause(QStringLiteral("t"), QStringLiteral("contains_any"), LocalMatch::Value::makeTerms({term, QStringLiteral("x")})));
        EXPECT_EQ(verdict(m, subject), length == 200 ? std::optional<bool>(true) : std::nullopt) << length << " characters";
    }
}

TEST(LocalMatchJudging, Matching)
{
    const LocalMatch m = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"sale"}]}]})");
    const QString none = QStringLiteral(R"([{"id":"a","text":"x"},{"id":"b","text":"y"}])");
    const QString all = QStringLiteral(R"([{"id":"a","text":"sale"},{"id":"b","text":"sale"},{"id":"c","text":"sale"}])");
    EXPECT_EQ(m.matching(all, none, true), QStringList{QStringLiteral("c")});
    EXPECT_EQ(m.matching(all, std::nullopt, true), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(m.matching(all, std::nullopt, false), QStringList());

    struct Case
    {
        const char *previous;
        const char *current;
        bool reported;
    };
    const Case changes[] = {
        {R"({"id":"a","text":"x"})", R"({"id":"a","text":"sale"})", true},
        {R"({"id":"a","text":"sale"})", R"({"id":"a","text":"sale"})", false},
        {R"({"id":"a","text":"sale"})", R"({"id":"a","text":"sale\nsale again"})", true},
        {R"({"id":"a","text":"sale\nold"})", R"({"id":"a","text":"new\nsale"})", false},
        {R"({"id":"b","text":"x"})", R"({"id":"a","text":"sale"})", true},
    };
    for (const Case &c : changes) {
        EXPECT_EQ(m.matching(QString::fromUtf8(c.current), QString::fromUtf8(c.previous), false).size() == 1, c.reported)
            << c.previous << " → " << c.current;
    }
    // both match but the earlier one has no text: nothing to count
    const LocalMatch byKind = rule(R"({"anyOf":[{"allOf":[{"field":"kind","op":"equals","value":"sale"}]}]})");
    EXPECT_EQ(byKind.matching(QStringLiteral(R"({"id":"a","kind":"sale","text":"a\nb"})"), QStringLiteral(R"({"id":"a","kind":"sale"})"), false),
              QStringList());
    EXPECT_EQ(byKind.matching(QStringLiteral(R"({"id":"a","kind":"sale","text":"a\nb"})"),
                              QStringLiteral(R"({"id":"a","kind":"sale","text":"a"})"), false),
              QStringList{QStringLiteral("a")});
    // numbers and missing ids take no part
    EXPECT_EQ(m.matching(QStringLiteral(R"([{"id":1,"text":"sale"},{"text":"sale"}])"), std::nullopt, true), QStringList());
    EXPECT_THROW(m.matching(all, QStringLiteral("{"), true), DecodeError);
    EXPECT_THROW(m.matching(QStringLiteral(R"(["a"])"), std::nullopt, true), Unavailable);
    EXPECT_THROW(m.matching(QStringLiteral(R"("a")"), std::nullopt, true), DecodeError);
    EXPECT_THROW(rule(R"({"anyOf":[]})").matching(all, std::nullopt, true), Unavailable);
}

TEST(LocalMatchJudging, TermLinesAndRuleTexts)
{
    const LocalMatch m = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"Pedido"},
                                                     {"field":"host","op":"equals","value":"loja","negate":true}]},
                                           {"allOf":[{"field":"text","op":"starts_with","value":"Total"}]}]})");
    EXPECT_EQ(m.termLines(QStringLiteral(R"({"text":"Novo PEDIDO #12\nTotal: R$ 5\nnada","host":"outra"})")),
              QStringList{QStringLiteral("novo pedido 12")});
    EXPECT_EQ(m.termLines(QStringLiteral("not json")), QStringList());

    EXPECT_EQ(m.term(QStringLiteral("um pedido")), QStringLiteral("Pedido"));
    EXPECT_EQ(m.term(QStringLiteral("loja total")), std::nullopt);
    EXPECT_TRUE(m.mentions(QStringLiteral("loja")));
    EXPECT_EQ(m.words(), (QStringList{QStringLiteral("Pedido"), QStringLiteral("loja"), QStringLiteral("Total")}));

    const LocalMatch anchored = rule(R"({"anyOf":[{"allOf":[{"field":"host","op":"equals","value":"a"},
                                                            {"field":"text","op":"contains_any","value":["","x"]}]}]})");
    EXPECT_EQ(anchored.anchor(), QStringLiteral("x"));

    const LocalMatch explained = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"a"},
                                                             {"field":"host","op":"equals","value":"b","negate":true}]},
                                                   {"allOf":[{"field":"price","op":"lte","value":10},
                                                             {"field":"query","op":"contains_any","value":["c","d"]}]}],
                                       "unit":"line"})");
    EXPECT_EQ(explained.explanation(),
              expected("Regra salva — contém “a” e não: host igual a “b”\nou price ≤ 10.0 e contém “c”, “d”. As condições devem "
                       "aparecer na mesma linha.",
                       "Saved rule — contains “a” and not: host equals “b”\nor price ≤ 10.0 and contains “c”, “d”. Conditions must "
                       "appear on the same line."));
}

// ---- properties over generated rules and items ----

namespace {

class Generator
{
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QString word()
    {
        static const char *words[] = {"Sale", "venda", "Ação", "pedido", "R$ 10,50", "50%", "new", "x", "e-mail", "?!", "sale new"};
        return QString::fromUtf8(words[below(11)]);
    }

    LocalMatch::Clause clause()
    {
        static const char *fields[] = {"text", "title", "n", "missing", "meta.kind"};
        static const char *textOps[] = {"contains", "equals", "starts_with"};
        static const char *numberOps[] = {"gt", "gte", "lt", "lte"};
        static const char *otherOps[] = {"contains", "gt", "contains_any", "bogus"};
        LocalMatch::Clause c;
        c.field = QString::fromUtf8(fields[below(5)]);
        switch (below(3)) {
        case 0:
            c.op = QString::fromUtf8(textOps[below(3)]);
            c.value = LocalMatch::Value::makeText(word());
            break;
        case 1:
            c.op = QString::fromUtf8(numberOps[below(4)]);
            c.value = LocalMatch::Value::makeNumber(below(20) - 5);
            break;
        default: {
            c.op = QStringLiteral("contains_any");
            QStringList terms;
            for (int i = 0, n = 1 + below(3); i < n; ++i)
                terms.append(word());
            c.value = LocalMatch::Value::makeTerms(terms);
        }
        }
        // now and then an operator that does not fit its value
        if (below(10) == 0)
            c.op = QString::fromUtf8(otherOps[below(4)]);
        if (below(3) == 0)
            c.negate = below(2) == 0;
        return c;
    }

    LocalMatch rule()
    {
        LocalMatch m;
        for (int g = 0, groups = 1 + below(3); g < groups; ++g) {
            LocalMatch::Group group;
            for (int i = 0, n = 1 + below(3); i < n; ++i)
                group.allOf.append(clause());
            m.anyOf.append(group);
        }
        if (below(3) == 0)
            m.unit = QStringLiteral("line");
        return m;
    }

    Json item()
    {
        Json j = Json::object();
        if (below(4))
            j["text"] = (word() + (below(2) ? QStringLiteral("\n") : QStringLiteral(" ")) + word()).toStdString();
        if (below(2))
            j["title"] = word().toStdString();
        if (below(2))
            j["n"] = below(3) ? Json(below(20) - 5) : Json(true);
        if (below(3) == 0)
            j["meta"] = Json{{"kind", word().toStdString()}};
        return j;
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST(LocalMatchJudging, PropertiesOverGeneratedRules)
{
    Generator gen(20261216);
    int decided = 0;
    for (int round = 0; round < 600; ++round) {
        const LocalMatch m = gen.rule();
        const Json subject = gen.item();
        const std::optional<bool> first = verdict(m, subject);
        // pure: the same answer again, and after a JSON round trip
        EXPECT_EQ(verdict(m, subject), first);
        const LocalMatch copy = json::decode<LocalMatch>(Json::parse(json::dump(toJson(m)).toStdString()));
        ASSERT_EQ(copy, m);
        EXPECT_EQ(verdict(copy, subject), first);
        // the order of clauses within a group does not matter
        LocalMatch reversed = m;
        for (LocalMatch::Group &group : reversed.anyOf)
            std::reverse(group.allOf.begin(), group.allOf.end());
        EXPECT_EQ(verdict(reversed, subject), first) << json::dump(toJson(m)).toStdString() << " on " << subject.dump();
        // a single clause negated flips a decided verdict
        LocalMatch single = oneClause(m.anyOf.first().allOf.first());
        const std::optional<bool> plain = verdict(single, subject);
        single.anyOf.first().allOf.first().negate = !single.anyOf.first().allOf.first().negate.value_or(false);
        const std::optional<bool> negated = verdict(single, subject);
        if (plain) {
            ++decided;
            EXPECT_EQ(negated, !*plain) << json::dump(toJson(single)).toStdString() << " on " << subject.dump();
        } else {
            EXPECT_EQ(negated, std::nullopt);
        }
    }
    // the generator reaches both kinds of answer
    EXPECT_GT(decided, 100);
}

TEST(LocalMatchJudging, NormalisingTwiceChangesNothing)
{
    Generator gen(7);
    for (int round = 0; round < 300; ++round) {
        const QString text = gen.word() + QStringLiteral(" \t") + gen.word() + QStringLiteral(".,+%") + gen.word();
        const QString once = LocalMatch::normalized(text);
        EXPECT_EQ(LocalMatch::normalized(once), once) << text.toStdString();
    }
}

TEST(LocalMatchJudging, AsciiTextNormalisesAsItDoesBesideOtherText)
{
    // Plain ASCII takes a shorter road; followed by a space and an accented letter it takes the long one,
    // where the same characters must come out the same.
    std::mt19937 random(11);
    const QString alphabet = QStringLiteral("aZ09 \t\n\v\f\r+%.,-$#()\x01\x1C\x7F");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = 0, n = std::uniform_int_distribution<int>(0, 12)(random); i < n; ++i)
            text += alphabet.at(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random));
        const QString alone = LocalMatch::normalized(text);
        EXPECT_EQ(LocalMatch::normalized(text + QStringLiteral(" \u00e9")), alone.isEmpty() ? QStringLiteral("e") : alone + QStringLiteral(" e"))
            << text.toStdString();
    }
}

// ---- judging documents: the reader of items against the parsed document ----

namespace {

// The items of a parsed document, as the judge takes them.
QList<Json> parsedItems(const QString &document)
{
    const Json parsed = json::parse(document.toUtf8());
    if (parsed.is_object())
        return {parsed};
    if (!parsed.is_array())
        throw DecodeError(std::string(), "the document is neither an array nor an object");
    QList<Json> items;
    for (const Json &element : parsed) {
        if (!element.is_object())
            throw Unavailable();
        items.append(element);
    }
    return items;
}

std::optional<QString> stringAt(const Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// What `matching` answers, worked out with `matches` on the parsed documents.
QStringList parsedMatching(const LocalMatch &m, const QString &current, const std::optional<QString> &previous, bool newItems)
{
    const QList<Json> before = previous ? parsedItems(*previous) : QList<Json>();
    const QList<Json> now = parsedItems(current);
    const auto lines = [&m](const Json &item, const QString &text) {
        int count = 0;
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]")))) {
            Json copy = item;
            copy["text"] = line.toStdString();
            count += m.matches(copy) ? 1 : 0;
        }
        return count;
    };
    QStringList reported;
    for (const Json &item : now) {
        const std::optional<QString> id = stringAt(item, "id");
        if (!id || !m.matches(item))
            continue;
        const auto earlier = std::find_if(before.cbegin(), before.cend(), [&](const Json &e) { return stringAt(e, "id") == id; });
        if (newItems || !previous) {
            if (newItems && earlier == before.cend())
                reported.append(*id);
            continue;
        }
        if (earlier == before.cend() || !m.matches(*earlier)) {
            reported.append(*id);
            continue;
        }
        const std::optional<QString> was = stringAt(*earlier, "text");
        const std::optional<QString> is = stringAt(item, "text");
        if (was && is && lines(item, *was) < lines(item, *is))
            reported.append(*id);
    }
    return reported;
}

// The ids, or the failure by its kind and message.
std::string outcome(const std::function<QStringList()> &judge)
{
    try {
        return "ids " + judge().join(QLatin1Char(',')).toStdString();
    } catch (const Unavailable &) {
        return "unavailable";
    } catch (const DecodeError &e) {
        return std::string("decode error ") + e.what();
    }
}

} // namespace

TEST(LocalMatchJudging, DocumentsJudgeAsTheirParsedItems)
{
    Generator gen(99);
    std::mt19937 random(5);
    const auto document = [&gen](int items) {
        Json array = Json::array();
        for (int i = 0; i < items; ++i) {
            Json item = gen.item();
            static const char *ids[] = {"a", "b", "c", "\u00e9"};
            if (gen.below(6))
                item["id"] = ids[gen.below(4)];
            else if (gen.below(2))
                item["id"] = 1;
            if (gen.below(4) == 0)
                item["query"] = Json::array({Json{{"name", "q"}, {"value", gen.word().toStdString()}}, Json{{"name", "p"}}});
            array.push_back(item);
        }
        if (items == 1 && gen.below(2))
            return QString::fromStdString(array.front().dump());
        return QString::fromStdString(array.dump());
    };
    // A byte changed, dropped or added: often no longer a document, or no longer a list of objects.
    const auto damaged = [&random](QString text) {
        const int at = std::uniform_int_distribution<int>(0, int(text.size()) - 1)(random);
        const QChar c = QLatin1String("\"{}[],:1x ")[std::uniform_int_distribution<int>(0, 9)(random)];
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0: text.remove(at, 1); break;
        case 1: text.insert(at, c); break;
        default: text[at] = c;
        }
        return text;
    };
    std::map<std::string, int> kinds;
    for (int round = 0; round < 1500; ++round) {
        LocalMatch m = gen.rule();
        if (gen.below(4) == 0)
            m.anyOf.first().allOf.first().field = QStringLiteral("query");
        QString current = document(gen.below(5));
        std::optional<QString> previous;
        if (gen.below(3))
            previous = document(gen.below(4));
        if (gen.below(5) == 0)
            current = damaged(current);
        else if (previous && gen.below(8) == 0)
            previous = damaged(*previous);
        for (const bool newItems : {true, false}) {
            const std::string expected = outcome([&] { return parsedMatching(m, current, previous, newItems); });
            EXPECT_EQ(outcome([&] { return m.matching(current, previous, newItems); }), expected)
                << json::dump(toJson(m)).toStdString() << "\ncurrent " << current.toStdString() << "\nprevious "
                << previous.value_or(QStringLiteral("none")).toStdString();
            ++kinds[expected.substr(0, 3)];
        }
    }
    // every kind of answer is reached: ids found and none, the rule or an item undecidable, a bad document
    EXPECT_GT(kinds["ids"], 300);
    EXPECT_GT(kinds["una"], 100);
    EXPECT_GT(kinds["dec"], 50);
}
