#include "storage-helper/StorageJson.h"

#include "platform/JsonDepth.h"

namespace StorageJson {

std::optional<Json> parse(std::string_view text)
{
    if (json::nestsDeeperThan(text))
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

const Json *required(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optionalText(const Json &object, std::string_view key, bool &ok)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

namespace {

// Characters that a JSON string cannot hold as they are, and bytes this fast form does not handle.
bool special(unsigned char c)
{
    return c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
}

} // namespace

bool appendAsciiString(std::string &out, std::string_view text)
{
    std::size_t escapes = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return false;
        escapes += special(byte) ? 5 : 0;
    }
    out.reserve(out.size() + text.size() + escapes + 2);
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (!special(c))
            continue;
        out.append(text.substr(run, at - run));
        run = at + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
    return true;
}

std::optional<std::size_t> readAsciiString(std::string_view text, std::size_t at, std::string &out)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::size_t run = ++at;
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (!special(c))
            continue;
        out.append(text.substr(run, at - run));
        if (c == '"')
            return at + 1;
        if (c != '\\' || ++at == text.size())
            return std::nullopt;
        switch (text[at]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            // Only the escapes of control characters, as Json writes them.
            const std::string_view digits = text.substr(at + 1, 4);
            const auto value = [](char d) {
                return d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            };
            if (digits.size() != 4 || digits[0] != '0' || digits[1] != '0' || value(digits[2]) < 0 || value(digits[2]) > 1
                || value(digits[3]) < 0)
                return std::nullopt;
            out.push_back(char(value(digits[2]) * 16 + value(digits[3])));
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
        run = at + 1;
    }
    return std::nullopt;
}

} // namespace StorageJson
