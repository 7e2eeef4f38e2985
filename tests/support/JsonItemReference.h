#pragma once

// What JsonItemReader must find, worked out on the document that json::parse builds: the reader's
// answers checked against lookups in the parsed items (shared by the reader's tests and its fuzz target).

#include "platform/Json.h"
#include "platform/JsonItemReader.h"

#include <optional>
#include <string>
#include <vector>

namespace reference {

struct Found
{
    JsonItemReader::Value::Kind kind = JsonItemReader::Value::Kind::missing;
    std::string text;
    double number = 0;
    bool operator==(const Found &) const = default;
};

inline Found found(const Json &item, const JsonItemReader::Field &field)
{
    using Kind = JsonItemReader::Value::Kind;
    const Json *value = &item;
    for (const std::string &key : field.path) {
        if (!value->is_object() || value->find(key) == value->end())
            return {};
        value = &*value->find(key);
    }
    if (field.joinValues && value->is_array()) {
        bool objects = true;
        for (const Json &element : *value)
            objects = objects && element.is_object();
        if (objects) {
            std::string joined;
            bool first = true;
            for (const Json &element : *value) {
                const auto it = element.find("value");
                if (it == element.end() || !it->is_string())
                    continue;
                joined += (first ? "" : " ") + it->get<std::string>();
                first = false;
            }
            return {Kind::string, joined, 0};
        }
    }
    if (value->is_string())
        return {Kind::string, value->get<std::string>(), 0};
    if (value->is_number())
        return {Kind::number, {}, value->get<double>()};
    return {Kind::other, {}, 0};
}

inline Found found(const JsonItemReader::Document &document, int item, int field, int fields)
{
    const JsonItemReader::Value &value = document.value(item, field, fields);
    Found f{value.kind, {}, 0};
    if (value.kind == JsonItemReader::Value::Kind::string)
        f.text = std::string(document.text(value));
    if (value.kind == JsonItemReader::Value::Kind::number)
        f.number = value.number;
    return f;
}

// The parsed document, or none where json::parse refuses the bytes.
inline std::optional<Json> parsed(const QByteArray &bytes)
{
    try {
        return json::parse(bytes);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// Where the reader and the parsed document differ, a description; empty where they agree.
inline std::string difference(const JsonItemReader &reader, const std::vector<JsonItemReader::Field> &fields, const QByteArray &bytes)
{
    const JsonItemReader::Document document = reader.read(bytes);
    const std::optional<Json> json = parsed(bytes);
    if (!json)
        return document.shape == JsonItemReader::Shape::invalid ? std::string() : "read a document the parser refuses";
    if (document.shape == JsonItemReader::Shape::invalid)
        return "refused a document the parser reads";
    const JsonItemReader::Shape shape = json->is_object() ? JsonItemReader::Shape::object
        : json->is_array()                                ? JsonItemReader::Shape::array
                                                          : JsonItemReader::Shape::other;
    if (document.shape != shape)
        return "a different shape";
    std::vector<const Json *> items;
    bool objectsOnly = true;
    if (json->is_object())
        items.push_back(&*json);
    if (json->is_array()) {
        for (const Json &element : *json) {
            if (element.is_object())
                items.push_back(&element);
            objectsOnly = objectsOnly && element.is_object();
        }
    }
    if (document.objectsOnly != objectsOnly)
        return "a different answer to whether all elements are objects";
    if (document.items != int(items.size()))
        return "a different number of items";
    for (int i = 0; i < document.items; ++i) {
        for (int f = 0; f < int(fields.size()); ++f) {
            const Found expected = found(*items[std::size_t(i)], fields[std::size_t(f)]);
            const Found actual = found(document, i, f, int(fields.size()));
            if (!(expected == actual))
                return "item " + std::to_string(i) + " field " + std::to_string(f) + ": expected kind " + std::to_string(int(expected.kind))
                    + " \"" + expected.text + "\", read kind " + std::to_string(int(actual.kind)) + " \"" + actual.text + "\"";
        }
    }
    return {};
}

} // namespace reference
