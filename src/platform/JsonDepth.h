#pragma once

// How deep a JSON document may nest, checked on its text before it is parsed. Plain C++: the storage
// helper shares it.

#include <cstddef>
#include <string_view>

namespace json {

// The most arrays and objects a document read by the program or the development server may open inside
// one another. The parser keeps its own stack, but copying, comparing or writing a value recurses once
// per level, so a deeper document would end in a stack overflow.
inline constexpr int maxDepth = 512;

// Whether `text` opens more than `limit` arrays and objects inside one another, brackets inside strings
// not counted, up to a NUL byte (where the parser's input ends). Exact for any text the parser accepts.
constexpr bool nestsDeeperThan(std::string_view text, int limit = maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\0') {
            return false;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace json
