#include "api/LocalMatch.h"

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

void fromJson(const Json &j, LocalMatch::Value &value)
{
    if (j.is_array()) {
        try {
            value = LocalMatch::Value::makeTerms(json::decode<QStringList>(j));
            return;
        } catch (const DecodeError &) {
        }
    }
    if (j.is_number()) {
        value = LocalMatch::Value::makeNumber(j.get<double>());
        return;
    }
    // The last attempt's error is the one reported.
    value = LocalMatch::Value::makeText(json::decode<QString>(j));
}

Json toJson(const LocalMatch::Value &value)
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

void fromJson(const Json &j, LocalMatch::Clause &clause)
{
    json::object(j);
    clause.field = json::required<QString>(j, "field");
    clause.op = json::required<QString>(j, "op");
    clause.value = json::required<LocalMatch::Value>(j, "value");
    clause.negate = json::optional<bool>(j, "negate");
}

Json toJson(const LocalMatch::Clause &clause)
{
    Json j = Json::object();
    json::put(j, "field", clause.field);
    json::put(j, "op", clause.op);
    json::put(j, "value", clause.value);
    json::put(j, "negate", clause.negate);
    return j;
}

void fromJson(const Json &j, LocalMatch::Group &group)
{
    json::object(j);
    group.allOf = json::required<QList<LocalMatch::Clause>>(j, "allOf");
}

Json toJson(const LocalMatch::Group &group)
{
    Json j = Json::object();
    json::put(j, "allOf", group.allOf);
    return j;
}

void fromJson(const Json &j, LocalMatch &match)
{
    json::object(j);
    match.anyOf = json::required<QList<LocalMatch::Group>>(j, "anyOf");
    match.unit = json::optional<QString>(j, "unit");
}

Json toJson(const LocalMatch &match)
{
    Json j = Json::object();
    json::put(j, "anyOf", match.anyOf);
    json::put(j, "unit", match.unit);
    return j;
}
