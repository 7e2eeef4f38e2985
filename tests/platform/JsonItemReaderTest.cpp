// The reader of chosen fields against json::parse: the same documents refused, the same values found,
// on a table of hard cases and on generated documents, whole and damaged.

#include "platform/JsonDepth.h"
#include "support/JsonItemReference.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Kind = JsonItemReader::Value::Kind;

const std::vector<JsonItemReader::Field> &fields()
{
    static const std::vector<JsonItemReader::Field> all = {
        {{"id"}, false},       {{"text"}, false}, {{"query"}, true}, {{"query"}, false}, {{"a", "b"}, false},
        {{"a"}, false},        {{}, false},       {{"n"}, false},    {{"a", "b", "c"}, false},
    };
    return all;
}

std::string differenceOf(const QByteArray &bytes)
{
    static const JsonItemReader reader(fields());
    return reference::difference(reader, fields(), bytes);
}

} // namespace

TEST(JsonItemReader, AgreesWithTheParserOnHardCases)
{
    const char *const documents[] = {
        // shapes
        "", " ", "[]", "{}", " [ ] ", "\"a\"", "1", "null", "[1,{}]", "[{},[]]", "{\"id\":\"a\"} {}", "[{}]]",
        "\xEF\xBB\xBF[{\"id\":\"a\"}]", "\xEF\xBB[]", "\xEF\xBB\xBF\xEF\xBB\xBF[]", "[]\xEF\xBB\xBF", "\f[]", "[]\v",
        // punctuation
        "[{\"id\":\"a\",}]", "[{\"id\" \"a\"}]", "[{\"id\":}]", "[,]", "[{},]", "[{}{}]", "{\"a\":1,,\"b\":2}", "{1:2}", "{'a':1}",
        // strings
        "{\"id\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"}", "{\"id\":\"\\u00e9\\u00C9\"}", "{\"id\":\"\\ud83d\\ude00\"}",
        "{\"id\":\"\\ud83d\"}", "{\"id\":\"\\ud83dx\"}", "{\"id\":\"\\ud83d\\u0041\"}", "{\"id\":\"\\ude00\"}", "{\"id\":\"\\u12\"}",
        "{\"id\":\"\\u12G4\"}", "{\"id\":\"\\x\"}", "{\"id\":\"\\u0000\"}", "{\"id\":\"a\tb\"}", "{\"id\":\"a\x7F\"}", "{\"id\":\"a",
        "{\"id\":\"\xC3\xA9\"}", "{\"id\":\"\xC3\"}", "{\"id\":\"\xC0\x80\"}", "{\"id\":\"\xE0\x9F\xBF\"}", "{\"id\":\"\xED\xA0\x80\"}",
        "{\"id\":\"\xED\x9F\xBF\"}", "{\"id\":\"\xF0\x8F\xBF\xBF\"}", "{\"id\":\"\xF0\x9F\x98\x80\"}", "{\"id\":\"\xF4\x8F\xBF\xBF\"}",
        "{\"id\":\"\xF4\x90\x80\x80\"}", "{\"id\":\"\xF5\x80\x80\x80\"}", "{\"id\":\"\x80\"}", "{\"id\":\"\xE2\x82\"}", "[\xC3\xA9]",
        // keys with escapes and keys repeated: the last one wins, all of what it replaces goes
        "{\"\\u0069d\":\"a\"}", "{\"i\\u0064\":\"a\",\"id\":\"b\"}", "{\"a\":{\"b\":\"x\"},\"a\":{\"c\":1}}", "{\"a\":{\"b\":\"x\"},\"a\":\"y\"}",
        "{\"a\":{\"b\":{\"c\":\"deep\"}},\"a\":{\"b\":{\"d\":1}}}", "{\"n\":1,\"n\":true}", "{\"a\":\"y\",\"a\":{\"b\":\"x\"}}",
        // the joined values
        "{\"query\":[{\"name\":\"q\",\"value\":\"a\"},{\"name\":\"x\"},{\"value\":\"\"},{\"value\":\"b\"}]}",
        "{\"query\":[{\"value\":\"a\"},\"b\"]}", "{\"query\":[]}", "{\"query\":\"plain\"}", "{\"query\":{\"value\":\"a\"}}",
        "{\"query\":[{\"value\":\"a\",\"value\":2}]}", "{\"query\":[{\"value\":2,\"value\":\"b\"}]}", "{\"query\":[{\"value\":[\"a\"]}]}",
        "{\"query\":[{\"v\\u0061lue\":\"e\"},{\"x\":{\"value\":\"no\"}}]}", "{\"query\":[{\"value\":\"a\"}],\"query\":[1]}", "{\"query\":12}",
        // numbers
        "{\"n\":0}", "{\"n\":-0}", "{\"n\":-0.0}", "{\"n\":01}", "{\"n\":-}", "{\"n\":1.}", "{\"n\":.5}", "{\"n\":1e}", "{\"n\":1e+}", "{\"n\":+1}",
        "{\"n\":1E+2}", "{\"n\":2.5e-3}", "{\"n\":1e308}", "{\"n\":1e309}", "{\"n\":-1e309}", "{\"n\":1e-400}", "{\"n\":1.7976931348623157e308}",
        "{\"n\":1.7976931348623159e308}", "{\"n\":18446744073709551615}", "{\"n\":18446744073709551616}", "{\"n\":-9223372036854775808}",
        "{\"n\":-9223372036854775809}", "{\"n\":9007199254740993}", "{\"n\":0.1}", "{\"n\":1.5e}", "{\"n\":1a}", "{\"n\":1 2}", "{\"x\":1e999}",
        // literals
        "{\"n\":true}", "{\"n\":false}", "{\"n\":null}", "{\"n\":tru}", "{\"n\":nulll}", "{\"n\":True}", "[true,false,null]", "nul",
        // bytes that have no place outside strings
        "[\x00]", "[{}]\x00", "{\"id\":\"a\"\x01}", "[/**/]",
    };
    for (const char *document : documents) {
        const QByteArray bytes(document, qsizetype(std::char_traits<char>::length(document)));
        EXPECT_EQ(differenceOf(bytes), "") << document;
    }
    // a NUL inside a string is a control character; outside one it ends the text
    for (const QByteArray &bytes : {QByteArray("{\"id\":\"a\0b\"}", 12), QByteArray("[{}\0]", 5), QByteArray("[{}]\0, x", 8),
                                    QByteArray("12\0\x01", 4), QByteArray("\0[]", 3)})
        EXPECT_EQ(differenceOf(bytes), "") << bytes.toStdString();
}

TEST(JsonItemReader, FindsTheFieldsOfEachItem)
{
    static const JsonItemReader reader(fields());
    const JsonItemReader::Document document = reader.read(QByteArrayLiteral(
        R"([{"id":"a","a":{"b":{"c":"x"}},"n":2.5,"query":[{"name":"q","value":"t\u00eanis"},{"name":"p"}]},
            {"id":7,"text":"one\ntwo","a":"flat"}])"));
    ASSERT_EQ(document.shape, JsonItemReader::Shape::array);
    ASSERT_EQ(document.items, 2);
    const int count = int(fields().size());
    const auto text = [&](int item, int field) { return std::string(document.text(document.value(item, field, count))); };
    EXPECT_EQ(text(0, 0), "a");
    EXPECT_EQ(text(0, 2), "t\xC3\xAAnis");
    EXPECT_EQ(document.value(0, 3, count).kind, Kind::other); // the same array, not joined
    EXPECT_EQ(document.value(0, 4, count).kind, Kind::other); // a.b is an object
    EXPECT_EQ(text(0, 8), "x");
    EXPECT_EQ(document.value(0, 6, count).kind, Kind::other); // the item itself
    EXPECT_EQ(document.value(0, 7, count).number, 2.5);
    EXPECT_EQ(document.value(1, 0, count).kind, Kind::number);
    EXPECT_EQ(text(1, 1), "one\ntwo");
    EXPECT_EQ(document.value(1, 4, count).kind, Kind::missing); // a is a string: nothing below it
    EXPECT_EQ(document.value(1, 7, count).kind, Kind::missing);
}

// As deep as json::parse reads and no deeper, and a document far deeper is refused without harm.
TEST(JsonItemReader, ReadsNestingAsDeepAsTheParser)
{
    const int depth = json::maxDepth;
    const QByteArray open = QByteArray(depth, '[');
    const QByteArray close = QByteArray(depth, ']');
    static const JsonItemReader reader(fields());
    EXPECT_EQ(reader.read(open + close).shape, JsonItemReader::Shape::array);
    EXPECT_EQ(reader.read(open + close.mid(1)).shape, JsonItemReader::Shape::invalid);
    EXPECT_EQ(reader.read("[" + open + close + "]").shape, JsonItemReader::Shape::invalid);
    EXPECT_EQ(reader.read(QByteArray(200'000, '[') + QByteArray(200'000, ']')).shape, JsonItemReader::Shape::invalid);
    const QByteArray deepObject = "[{\"a\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}]";
    const JsonItemReader::Document document = reader.read(deepObject);
    ASSERT_EQ(document.items, 1);
    EXPECT_EQ(document.value(0, 5, int(fields().size())).kind, Kind::other);
}

// ---- generated documents ----

namespace {

class DocumentWriter
{
public:
    explicit DocumentWriter(unsigned seed) : m_random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QByteArray document()
    {
        m_out.clear();
        if (below(8) == 0) {
            value(2);
        } else if (below(4) == 0) {
            object(3);
        } else {
            m_out += '[';
            for (int i = 0, n = below(5); i < n; ++i) {
                if (i > 0)
                    comma();
                below(10) == 0 ? value(2) : object(3);
            }
            m_out += ']';
        }
        space();
        return m_out;
    }

    // A byte or two changed, taken out or put in.
    QByteArray damaged(QByteArray bytes)
    {
        static const char interesting[] = "\"\\{}[],:0e-.+u tfn\x80\xC3\xED\xF4\x01\x1F";
        for (int edits = 1 + below(2); edits > 0 && !bytes.isEmpty(); --edits) {
            const int at = below(int(bytes.size()));
            const char byte = below(4) == 0 ? char(below(256)) : interesting[below(int(sizeof interesting) - 1)];
            switch (below(3)) {
            case 0: bytes.remove(at, 1); break;
            case 1: bytes.insert(at, byte); break;
            default: bytes[at] = byte;
            }
        }
        return bytes;
    }

private:
    void space()
    {
        static const char *spaces[] = {"", "", "", " ", "\n", "\t ", "\r\n"};
        m_out += spaces[below(7)];
    }

    void comma()
    {
        space();
        m_out += ',';
        space();
    }

    void object(int depth)
    {
        static const char *keys[] = {"id", "text", "query", "a", "b", "c", "n", "value", "x", "i\\u0064", "\\u0061"};
        m_out += '{';
        space();
        for (int i = 0, n = below(6); i < n; ++i) {
            if (i > 0)
                comma();
            m_out += '"';
            m_out += keys[below(11)];
            m_out += '"';
            space();
            m_out += ':';
            space();
            below(3) == 0 && depth > 0 ? query(depth - 1) : value(depth - 1);
        }
        space();
        m_out += '}';
    }

    // An array of objects with "value" keys, now and then with something else in it.
    void query(int depth)
    {
        m_out += '[';
        for (int i = 0, n = below(4); i < n; ++i) {
            if (i > 0)
                comma();
            if (below(8) == 0) {
                value(depth);
                continue;
            }
            m_out += below(2) ? "{\"name\":\"q\",\"value\":" : "{\"value\":1,\"value\":";
            below(4) ? string() : value(depth);
            m_out += '}';
        }
        m_out += ']';
    }

    void value(int depth)
    {
        static const char *scalars[] = {"true", "false", "null", "0", "-0", "12", "-7", "3.25", "1e3", "1E-2", "-2.5e+3",
                                        "18446744073709551615", "18446744073709551616", "-9223372036854775809", "1e308", "1e-330",
                                        "123456789012345678901234567890"};
        const int kind = below(depth > 0 ? 6 : 4);
        if (kind == 0) {
            m_out += scalars[below(17)];
        } else if (kind <= 2) {
            string();
        } else if (kind == 3) {
            m_out += scalars[3 + below(14)];
        } else if (kind == 4) {
            object(depth);
        } else {
            m_out += '[';
            for (int i = 0, n = below(3); i < n; ++i) {
                if (i > 0)
                    comma();
                value(depth - 1);
            }
            m_out += ']';
        }
    }

    // Characters of every width, written plainly or escaped.
    void string()
    {
        static const char32_t characters[] = {U'a', U'Z', U' ', U'"', U'\\', U'/', U'\n', U'\t', 0x01, 0x7F, U'é', 0x300, U'€', 0xFFFF, 0x1F600};
        m_out += '"';
        for (int i = 0, n = below(6); i < n; ++i) {
            const char32_t c = characters[below(15)];
            const bool mustEscape = c == U'"' || c == U'\\' || c < 0x20;
            if (mustEscape || below(4) == 0) {
                if (c > 0xFFFF) {
                    m_out += QStringLiteral("\\u%1\\u%2")
                                 .arg(0xD800 + ((c - 0x10000) >> 10), 4, 16, QLatin1Char('0'))
                                 .arg(0xDC00 + ((c - 0x10000) & 0x3FF), 4, 16, QLatin1Char('0'))
                                 .toLatin1();
                } else {
                    m_out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')).toLatin1();
                }
            } else {
                m_out += QString::fromUcs4(&c, 1).toUtf8();
            }
        }
        m_out += '"';
    }

    std::mt19937 m_random;
    QByteArray m_out;
};

} // namespace

TEST(JsonItemReader, AgreesWithTheParserOnGeneratedDocuments)
{
    DocumentWriter writer(20261216);
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const QByteArray whole = writer.document();
        ASSERT_EQ(differenceOf(whole), "") << whole.toStdString();
        ASSERT_TRUE(reference::parsed(whole)) << whole.toStdString();
        const QByteArray damaged = writer.damaged(whole);
        ASSERT_EQ(differenceOf(damaged), "") << damaged.toStdString();
        refused += reference::parsed(damaged) ? 0 : 1;
    }
    // the damage reaches both answers
    EXPECT_GT(refused, 1000);
    EXPECT_LT(refused, 3900);
}
