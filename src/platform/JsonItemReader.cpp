#include "platform/JsonItemReader.h"
#include "platform/JsonDepth.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Kind = JsonItemReader::Value::Kind;

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A decimal text as the C library reads it, whatever the program's locale says of the decimal point.
double decimal(const unsigned char *begin, const unsigned char *end)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string text(reinterpret_cast<const char *>(begin), std::size_t(end - begin));
    return strtod_l(text.c_str(), nullptr, c);
}

} // namespace

JsonItemReader::JsonItemReader(std::vector<Field> fields) : m_fields(std::move(fields))
{
    m_nodes.emplace_back();
    for (int f = 0; f < int(m_fields.size()); ++f) {
        int node = 0;
        m_nodes[0].below.push_back(f);
        for (const std::string &key : m_fields[std::size_t(f)].path) {
            int child = -1;
            for (const int c : m_nodes[std::size_t(node)].children) {
                if (m_nodes[std::size_t(c)].key == key)
                    child = c;
            }
            if (child < 0) {
                child = int(m_nodes.size());
                m_nodes.push_back(Node{key, {}, {}, {}, false});
                m_nodes[std::size_t(node)].children.push_back(child);
            }
            node = child;
            m_nodes[std::size_t(node)].below.push_back(f);
        }
        m_nodes[std::size_t(node)].fields.push_back(f);
        m_nodes[std::size_t(node)].joins = m_nodes[std::size_t(node)].joins || m_fields[std::size_t(f)].joinValues;
    }
}

// One pass over a document: a stack of the arrays and objects open, each knowing what it is read for.
class JsonItemScan
{
public:
    JsonItemScan(const JsonItemReader &reader, const QByteArray &utf8, JsonItemReader::Document &document)
        : m_reader(reader)
        , m_p(reinterpret_cast<const unsigned char *>(utf8.constData()))
        , m_end(m_p + utf8.size())
        , m_document(document)
    {
    }

    bool run()
    {
        // A byte order mark may come first.
        if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF)
            m_p += 3;
        space();
        if (!value(Target{Target::Role::top}))
            return false;
        while (!m_stack.empty()) {
            space();
            if (m_p == m_end)
                return false;
            const Frame frame = m_stack.back();
            const unsigned char c = *m_p;
            if (c == (frame.object ? '}' : ']')) {
                ++m_p;
                close();
                continue;
            }
            if (frame.fresh) {
                m_stack.back().fresh = false;
            } else if (c == ',') {
                ++m_p;
                space();
            } else {
                return false;
            }
            if (!(frame.object ? member(frame) : element(frame)))
                return false;
        }
        space();
        // As for json::parse, a NUL byte ends the text.
        return m_p == m_end || *m_p == '\0';
    }

private:
    using Value = JsonItemReader::Value;

    // Where a value goes.
    struct Target
    {
        enum class Role : std::uint8_t {
            skip,    // nowhere: only checked
            top,     // the document itself
            item,    // an element of the top-level array
            node,    // a key on the fields' paths
            element, // an element of an array whose values are joined
            joined,  // the "value" of such an element
        };
        Role role = Role::skip;
        int node = -1;
    };

    struct Frame
    {
        bool object = false;
        bool fresh = true; // nothing read since the bracket
        Target::Role role = Target::Role::skip; // node: an object on the paths; item: the top-level array;
                                                // element: an array whose values are joined, or one of its objects
        int node = -1;
    };

    void space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool member(const Frame &frame)
    {
        if (m_p == m_end || *m_p != '"')
            return false;
        const bool named = (frame.role == Target::Role::node && !node(frame.node).children.empty())
            || (frame.role == Target::Role::element);
        const unsigned char *start = m_p;
        if (!string(nullptr))
            return false;
        // A key is compared as written unless it holds escapes.
        std::string_view key(reinterpret_cast<const char *>(start) + 1, std::size_t(m_p - start) - 2);
        if (named && key.find('\\') != std::string_view::npos) {
            const unsigned char *after = m_p;
            m_p = start;
            m_key.clear();
            string(&m_key);
            m_p = after;
            key = m_key;
        }
        space();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        space();
        Target target;
        if (named && frame.role == Target::Role::node) {
            for (const int child : node(frame.node).children) {
                if (node(child).key == key)
                    target = Target{Target::Role::node, child};
            }
        } else if (named && key == "value") {
            target.role = Target::Role::joined;
        }
        return value(target);
    }

    bool element(const Frame &frame)
    {
        Target target;
        if (frame.role == Target::Role::item)
            target.role = Target::Role::item;
        else if (frame.role == Target::Role::element)
            target.role = Target::Role::element;
        return value(target);
    }

    void close()
    {
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        if (frame.role != Target::Role::element)
            return;
        if (frame.object) {
            if (m_hasValue) {
                if (m_pieces++ > 0)
                    m_joined += ' ';
                m_joined += m_value;
            }
            return;
        }
        if (!m_joinObjects)
            return;
        Value text{Kind::string, m_document.texts.size(), m_joined.size(), 0};
        m_document.texts += m_joined;
        for (const int f : node(frame.node).fields) {
            if (m_reader.m_fields[std::size_t(f)].joinValues)
                slot(f) = text;
        }
    }

    // Reads the value at the cursor for `target`: a scalar whole, an array or object by its bracket.
    bool value(Target target)
    {
        if (m_p == m_end)
            return false;
        const unsigned char c = *m_p;
        if (target.role == Target::Role::node) {
            for (const int f : node(target.node).below)
                slot(f) = Value{};
        } else if (target.role == Target::Role::joined) {
            m_hasValue = false;
        }
        const bool container = c == '{' || c == '[';
        switch (target.role) {
        case Target::Role::top:
            m_document.shape = c == '{' ? JsonItemReader::Shape::object
                : c == '['              ? JsonItemReader::Shape::array
                                        : JsonItemReader::Shape::other;
            if (c == '{')
                startItem();
            break;
        case Target::Role::item:
            if (c == '{')
                startItem();
            else
                m_document.objectsOnly = false;
            break;
        case Target::Role::element:
            if (c == '{')
                m_hasValue = false;
            else
                m_joinObjects = false;
            break;
        default:
            break;
        }

        if (container) {
            Frame frame{c == '{', true, Target::Role::skip, -1};
            if ((target.role == Target::Role::top || target.role == Target::Role::item) && c == '{') {
                frame.role = Target::Role::node;
                frame.node = 0;
            } else if (target.role == Target::Role::top) {
                frame.role = Target::Role::item;
            } else if (target.role == Target::Role::node) {
                set(target.node, Value{Kind::other, 0, 0, 0});
                if (c == '{' && !node(target.node).children.empty()) {
                    frame.role = Target::Role::node;
                    frame.node = target.node;
                } else if (c == '[' && node(target.node).joins) {
                    frame.role = Target::Role::element;
                    frame.node = target.node;
                    m_joinObjects = true;
                    m_joined.clear();
                    m_pieces = 0;
                }
            } else if (target.role == Target::Role::element && c == '{') {
                frame.role = Target::Role::element;
            }
            // As deep as json::parse reads, no deeper.
            if (m_stack.size() >= std::size_t(json::maxDepth))
                return false;
            ++m_p;
            m_stack.push_back(frame);
            return true;
        }

        const bool wanted = target.role == Target::Role::node && !node(target.node).fields.empty();
        if (c == '"') {
            if (target.role == Target::Role::joined) {
                m_value.clear();
                m_hasValue = string(&m_value);
                return m_hasValue;
            }
            if (!wanted)
                return string(nullptr);
            Value text{Kind::string, m_document.texts.size(), 0, 0};
            if (!string(&m_document.texts))
                return false;
            text.size = m_document.texts.size() - text.offset;
            set(target.node, text);
            return true;
        }
        if (c == '-' || isDigit(c)) {
            double number = 0;
            if (!this->number(wanted, number))
                return false;
            if (wanted)
                set(target.node, Value{Kind::number, 0, 0, number});
            return true;
        }
        for (const std::string_view literal : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (std::size_t(m_end - m_p) >= literal.size() && std::memcmp(m_p, literal.data(), literal.size()) == 0) {
                m_p += literal.size();
                if (wanted)
                    set(target.node, Value{Kind::other, 0, 0, 0});
                return true;
            }
        }
        return false;
    }

    void startItem()
    {
        m_item = m_document.items++;
        m_document.values.resize(m_document.values.size() + m_reader.m_fields.size());
        for (const int f : node(0).fields)
            slot(f) = Value{Kind::other, 0, 0, 0};
    }

    // A string from its opening quote; its text, escapes resolved, is appended to `out` when given.
    bool string(std::string *out)
    {
        ++m_p;
        const unsigned char *run = m_p;
        const auto flush = [&] {
            if (out)
                out->append(reinterpret_cast<const char *>(run), std::size_t(m_p - run));
        };
        for (;;) {
            skipPlain();
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == '"') {
                flush();
                ++m_p;
                return true;
            }
            if (c == '\\') {
                flush();
                ++m_p;
                if (!escape(out))
                    return false;
                run = m_p;
            } else if (c < 0x20 || !utf8()) {
                return false;
            }
        }
    }

    // Moves past the bytes of a string that stand for themselves: not a quote, a backslash, a control
    // character or a byte of a longer UTF-8 sequence.
    void skipPlain()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_end - m_p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
            // Signed, bytes from 0x80 up are below the space too.
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                              _mm_cmplt_epi8(chunk, space));
            const int mask = _mm_movemask_epi8(stop);
            if (mask != 0) {
                m_p += __builtin_ctz(unsigned(mask));
                return;
            }
            m_p += 16;
        }
#endif
        while (m_p != m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
            ++m_p;
    }

    // One UTF-8 sequence of two to four bytes, none overlong, no surrogate, nothing above U+10FFFF.
    bool utf8()
    {
        const unsigned char lead = *m_p;
        int continuation = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (m_end - m_p <= continuation)
            return false;
        ++m_p;
        for (int i = 0; i < continuation; ++i, ++m_p) {
            if (*m_p < low || *m_p > high)
                return false;
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    // Four hexadecimal digits.
    bool hex4(char32_t &unit)
    {
        if (m_end - m_p < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(*m_p++);
            if (digit < 0)
                return false;
            unit = unit * 16 + char32_t(digit);
        }
        return true;
    }

    // An escape after its backslash; a high surrogate must be followed by an escaped low one.
    bool escape(std::string *out)
    {
        if (m_p == m_end)
            return false;
        const unsigned char c = *m_p++;
        char plain = 0;
        switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return false;
        }
        if (c != 'u') {
            if (out)
                *out += plain;
            return true;
        }
        char32_t unit = 0;
        if (!hex4(unit) || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out)
            appendUtf8(*out, unit);
        return true;
    }

    // A number; its value is worked out when `wanted`, and whenever it might not fit a double.
    bool number(bool wanted, double &result)
    {
        const unsigned char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else if (isDigit(*m_p)) {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        } else {
            return false;
        }
        const std::ptrdiff_t integerDigits = m_p - start - (negative ? 1 : 0);
        bool integer = true;
        bool exponent = false;
        if (m_p != m_end && *m_p == '.') {
            integer = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integer = false;
            exponent = true;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        // Below 10^308 without an exponent, a number is finite whatever its digits.
        if (!wanted && !exponent && integerDigits <= 308)
            return true;
        const char *first = reinterpret_cast<const char *>(start);
        const char *last = reinterpret_cast<const char *>(m_p);
        if (integer) {
            // Integers are kept as integers while they fit 64 bits, and read as doubles from there.
            if (negative) {
                long long value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    result = double(value);
                    return true;
                }
            } else {
                unsigned long long value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    result = double(value);
                    return true;
                }
            }
        }
        result = decimal(start, m_p);
        return std::isfinite(result);
    }

    const JsonItemReader::Node &node(int index) const { return m_reader.m_nodes[std::size_t(index)]; }
    Value &slot(int field) { return m_document.values[std::size_t(m_item) * m_reader.m_fields.size() + std::size_t(field)]; }

    void set(int nodeIndex, const Value &value)
    {
        for (const int f : node(nodeIndex).fields)
            slot(f) = value;
    }

    const JsonItemReader &m_reader;
    const unsigned char *m_p;
    const unsigned char *const m_end;
    JsonItemReader::Document &m_document;
    std::vector<Frame> m_stack;
    int m_item = -1;
    std::string m_key;
    // The array being joined: whether all its elements so far are objects, and their values so far.
    bool m_joinObjects = true;
    std::string m_joined;
    int m_pieces = 0;
    // The "value" of the element object being read.
    bool m_hasValue = false;
    std::string m_value;
};

JsonItemReader::Document JsonItemReader::read(const QByteArray &utf8) const
{
    Document document;
    if (!JsonItemScan(*this, utf8, document).run())
        return Document{};
    return document;
}
