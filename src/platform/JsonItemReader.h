#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads chosen fields of the items of a JSON document — the elements of a top-level array, or the
// top-level object itself — in one pass over its UTF-8 text, without building the document. The whole
// text is checked as strictly as json::parse checks it (a byte order mark, strict UTF-8 in strings,
// escapes and surrogate pairs, numbers that fit a double, a NUL byte as the end, the nesting depth), so a document reads here exactly when
// json::parse accepts it, and each field reads as a lookup in the parsed item would: the last of
// repeated keys wins, and a boolean is not a number.
class JsonItemReader
{
public:
    struct Field
    {
        std::vector<std::string> path; // keys from the item down; none: the item itself
        // An array of objects reads as the strings under their "value" keys, joined by single spaces;
        // an array holding anything else is an array like any other.
        bool joinValues = false;
    };

    struct Value
    {
        enum class Kind : std::uint8_t { missing, string, number, other };
        Kind kind = Kind::missing;
        std::size_t offset = 0; // string: where its UTF-8 text (escapes resolved) starts in the document's texts
        std::size_t size = 0;
        double number = 0;
    };

    enum class Shape { invalid, object, array, other };

    struct Document
    {
        Shape shape = Shape::invalid;
        bool objectsOnly = true; // every element of a top-level array is an object
        int items = 0;
        std::vector<Value> values; // item by item, field by field

        const Value &value(int item, int field, int fields) const { return values[std::size_t(item) * std::size_t(fields) + std::size_t(field)]; }
        std::string_view text(const Value &value) const { return std::string_view(texts).substr(value.offset, value.size); }

        std::string texts;
    };

    explicit JsonItemReader(std::vector<Field> fields);

    int fieldCount() const { return int(m_fields.size()); }
    Document read(const QByteArray &utf8) const;

private:
    // The fields' paths as a tree of keys; node 0 is the item.
    struct Node
    {
        std::string key;
        std::vector<int> children;
        std::vector<int> fields;      // the fields whose path ends here
        std::vector<int> below;       // the fields whose path passes through or ends here
        bool joins = false;           // one of `fields` joins values
    };

    friend class JsonItemScan;
    std::vector<Field> m_fields;
    std::vector<Node> m_nodes;
};
