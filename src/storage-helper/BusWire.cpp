#include "storage-helper/BusWire.h"

#include <cstring>

namespace BusWire {
namespace {

constexpr std::size_t headerSize = 16;
constexpr std::uint32_t maxArraySize = 64 * 1024 * 1024;
// Arrays, structs and variants nested in one another, all counted together.
constexpr int maxDepth = 64;

enum Field : std::uint8_t {
    pathField = 1,
    interfaceField = 2,
    memberField = 3,
    errorNameField = 4,
    replySerialField = 5,
    destinationField = 6,
    senderField = 7,
    signatureField = 8,
    unixFdsField = 9,
};

constexpr std::size_t roundUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

std::size_t alignmentOf(char type)
{
    switch (type) {
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default: // y g v
        return 1;
    }
}

bool isBasic(char type)
{
    return std::strchr("ybnqiuxtdhsog", type) != nullptr && type != '\0';
}

// The length of the one complete type at the start of `signature`, or 0 when there is none.
std::size_t completeTypeLength(std::string_view signature, int depth = 0)
{
    if (signature.empty() || depth > maxDepth)
        return 0;
    const char type = signature.front();
    if (isBasic(type) || type == 'v')
        return 1;
    if (type == 'a') {
        const std::size_t element = completeTypeLength(signature.substr(1), depth + 1);
        return element ? element + 1 : 0;
    }
    if (type == '(') {
        std::size_t at = 1;
        while (at < signature.size() && signature[at] != ')') {
            const std::size_t member = completeTypeLength(signature.substr(at), depth + 1);
            if (!member)
                return 0;
            at += member;
        }
        return at > 1 && at < signature.size() ? at + 1 : 0;
    }
    if (type == '{') {
        // Only inside an array, which the caller of an array checks: a basic key, one value.
        if (signature.size() < 4 || !isBasic(signature[1]))
            return 0;
        const std::size_t value = completeTypeLength(signature.substr(2), depth + 1);
        const std::size_t end = 2 + value;
        return value && end < signature.size() && signature[end] == '}' ? end + 1 : 0;
    }
    return 0;
}

void putUint32(std::string &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i) & 0xff));
}

void setUint32(std::string &out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = char(value >> (8 * i) & 0xff);
}

void pad(std::string &out, std::size_t alignment)
{
    out.resize(roundUp(out.size(), alignment), '\0');
}

void putText(std::string &out, std::string_view text)
{
    pad(out, 4);
    putUint32(out, std::uint32_t(text.size()));
    out.append(text);
    out.push_back('\0');
}

void putSignature(std::string &out, std::string_view signature)
{
    out.push_back(char(signature.size()));
    out.append(signature);
    out.push_back('\0');
}

void putField(std::string &out, Field code, char type, std::string_view value)
{
    pad(out, 8);
    out.push_back(char(code));
    putSignature(out, std::string_view(&type, 1));
    if (type == 'g')
        putSignature(out, value);
    else
        putText(out, value);
}

} // namespace

Call::Call(std::uint32_t serial, std::string_view destination, std::string_view path, std::string_view interface,
           std::string_view member)
    : m_serial(serial)
    , m_destination(destination)
    , m_path(path)
    , m_interface(interface)
    , m_member(member)
{
}

void Call::align(std::size_t alignment)
{
    pad(m_body, alignment);
}

void Call::appendText(char, std::string_view text)
{
    putText(m_body, text);
}

void Call::appendSignature(std::string_view signature)
{
    putSignature(m_body, signature);
}

void Call::appendBool(bool value)
{
    align(4);
    putUint32(m_body, value ? 1 : 0);
}

void Call::appendBytes(const unsigned char *bytes, std::size_t size)
{
    align(4);
    putUint32(m_body, std::uint32_t(size));
    m_body.append(reinterpret_cast<const char *>(bytes), size);
}

unsigned char *Call::appendBytes(std::size_t size)
{
    align(4);
    putUint32(m_body, std::uint32_t(size));
    m_body.resize(m_body.size() + size);
    return reinterpret_cast<unsigned char *>(m_body.data() + m_body.size() - size);
}

Call::ArrayMark Call::beginArray(std::size_t elementAlignment)
{
    align(4);
    const std::size_t lengthAt = m_body.size();
    putUint32(m_body, 0);
    align(elementAlignment);
    return {lengthAt, m_body.size()};
}

void Call::endArray(ArrayMark mark)
{
    setUint32(m_body, mark.lengthAt, std::uint32_t(m_body.size() - mark.start));
}

std::string Call::finish(std::string_view signature) const
{
    std::string message = header(signature);
    message.append(m_body);
    return message;
}

std::string Call::header(std::string_view signature) const
{
    std::string message{'l', char(Type::methodCall), '\0', '\1'};
    putUint32(message, std::uint32_t(m_body.size()));
    putUint32(message, m_serial);
    putUint32(message, 0); // the fields' length, below
    putField(message, pathField, 'o', m_path);
    putField(message, interfaceField, 's', m_interface);
    putField(message, memberField, 's', m_member);
    putField(message, destinationField, 's', m_destination);
    if (!signature.empty())
        putField(message, signatureField, 'g', signature);
    setUint32(message, 12, std::uint32_t(message.size() - headerSize));
    pad(message, 8);
    return message;
}

std::optional<std::size_t> messageSize(std::string_view data)
{
    if (data.empty())
        return 0;
    if (data[0] != 'l' && data[0] != 'B')
        return std::nullopt;
    if (data.size() < headerSize)
        return 0;
    if (data[3] != 1)
        return std::nullopt;
    Reader reader(data.substr(0, headerSize), data[0] == 'B', 4);
    const std::uint32_t bodySize = *reader.uint32();
    reader.uint32();
    const std::uint32_t fieldsSize = *reader.uint32();
    if (fieldsSize > maxArraySize)
        return std::nullopt;
    const std::uint64_t total = roundUp(headerSize + std::uint64_t(fieldsSize), 8) + std::uint64_t(bodySize);
    if (total > maxMessageSize)
        return std::nullopt;
    return std::size_t(total);
}

std::optional<Message> parse(std::string_view data)
{
    const std::optional<std::size_t> size = messageSize(data);
    if (!size || *size == 0 || *size != data.size())
        return std::nullopt;
    Message message;
    message.bigEndian = data[0] == 'B';
    const auto type = std::uint8_t(data[1]);
    if (type < 1 || type > 4)
        return std::nullopt;
    message.type = Type(type);
    Reader header(data, message.bigEndian, 4);
    const std::uint32_t bodySize = *header.uint32();
    message.serial = *header.uint32();
    const std::uint32_t fieldsSize = *header.uint32();
    if (message.serial == 0)
        return std::nullopt;

    const std::size_t fieldsEnd = headerSize + fieldsSize;
    Reader fields(data.substr(0, fieldsEnd), message.bigEndian, headerSize);
    while (fields.position() < fieldsEnd) {
        if (!fields.beginStruct())
            return std::nullopt;
        const std::optional<std::uint8_t> code = fields.byte();
        std::optional<std::string_view> signature = fields.signature();
        if (!code || !signature || !validSignature(*signature) || completeTypeLength(*signature) != signature->size())
            return std::nullopt;
        const auto expect = [&](char wanted) { return *signature == std::string_view(&wanted, 1); };
        switch (*code) {
        case replySerialField: {
            const std::optional<std::uint32_t> serial = expect('u') ? fields.uint32() : std::nullopt;
            if (!serial || *serial == 0)
                return std::nullopt;
            message.replySerial = *serial;
            break;
        }
        case errorNameField: {
            const std::optional<std::string_view> name = expect('s') ? fields.string() : std::nullopt;
            if (!name)
                return std::nullopt;
            message.errorName = *name;
            break;
        }
        case signatureField: {
            const std::optional<std::string_view> body = expect('g') ? fields.signature() : std::nullopt;
            if (!body || !validSignature(*body))
                return std::nullopt;
            message.signature = *body;
            break;
        }
        case pathField:
            if (!expect('o') || !fields.string())
                return std::nullopt;
            break;
        case interfaceField:
        case memberField:
        case destinationField:
        case senderField:
            if (!expect('s') || !fields.string())
                return std::nullopt;
            break;
        case unixFdsField:
            if (!expect('u') || !fields.uint32())
                return std::nullopt;
            break;
        default: // a field of a later version of the protocol
            if (!fields.skip(*signature))
                return std::nullopt;
        }
    }
    if (!fields.atEnd())
        return std::nullopt;
    // The padding before the body is zero.
    Reader padding(data.substr(0, data.size() - bodySize), message.bigEndian, fieldsEnd);
    if (!padding.align(8) || !padding.atEnd())
        return std::nullopt;
    if ((message.type == Type::methodReturn || message.type == Type::error) && message.replySerial == 0)
        return std::nullopt;
    if (message.type == Type::error && message.errorName.empty())
        return std::nullopt;
    message.body = data.substr(data.size() - bodySize);
    if (message.signature.empty() && !message.body.empty())
        return std::nullopt;
    return message;
}

std::optional<std::string_view> Reader::take(std::size_t size)
{
    if (!m_ok || size > m_data.size() - m_position) {
        m_ok = false;
        return std::nullopt;
    }
    const std::string_view taken = m_data.substr(m_position, size);
    m_position += size;
    return taken;
}

bool Reader::align(std::size_t alignment)
{
    const std::size_t next = roundUp(m_position, alignment);
    const std::optional<std::string_view> padding = take(next - m_position);
    if (padding && padding->find_first_not_of('\0') != std::string_view::npos)
        m_ok = false;
    return m_ok;
}

std::optional<std::uint8_t> Reader::byte()
{
    const std::optional<std::string_view> bytes = take(1);
    if (!bytes)
        return std::nullopt;
    return std::uint8_t((*bytes)[0]);
}

std::optional<std::uint32_t> Reader::uint32()
{
    if (!align(4))
        return std::nullopt;
    const std::optional<std::string_view> bytes = take(4);
    if (!bytes)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = std::uint32_t(std::uint8_t((*bytes)[std::size_t(m_bigEndian ? i : 3 - i)]));
        value = value << 8 | b;
    }
    return value;
}

std::optional<std::string_view> Reader::text(std::optional<std::uint32_t> size)
{
    if (!size)
        return std::nullopt;
    // The length leaves room for the closing NUL: it fits in a size_t on every platform this runs on.
    const std::optional<std::string_view> text = take(std::size_t(*size) + 1);
    if (!text || text->back() != '\0' || text->find('\0') != *size) {
        m_ok = false;
        return std::nullopt;
    }
    return text->substr(0, *size);
}

std::optional<std::string_view> Reader::string()
{
    return text(uint32());
}

std::optional<std::string_view> Reader::signature()
{
    const std::optional<std::uint8_t> size = byte();
    return text(size ? std::optional<std::uint32_t>(*size) : std::nullopt);
}

std::optional<std::string_view> Reader::bytes()
{
    const std::optional<std::uint32_t> size = uint32();
    if (!size || *size > maxArraySize) {
        m_ok = false;
        return std::nullopt;
    }
    return take(*size);
}

bool Reader::skip(std::string_view &signature, int depth)
{
    const std::size_t length = completeTypeLength(signature);
    if (!m_ok || !length || depth > maxDepth)
        return m_ok = false;
    const std::string_view type = signature.substr(0, length);
    signature.remove_prefix(length);
    switch (type.front()) {
    case 'y':
        return byte().has_value();
    case 'b': {
        const std::optional<std::uint32_t> value = uint32();
        return value && *value <= 1 ? true : (m_ok = false);
    }
    case 'n':
    case 'q':
        return align(2) && take(2);
    case 'i':
    case 'u':
    case 'h':
        return uint32().has_value();
    case 'x':
    case 't':
    case 'd':
        return align(8) && take(8);
    case 's':
    case 'o':
        return string().has_value();
    case 'g': {
        const std::optional<std::string_view> inner = this->signature();
        return inner && validSignature(*inner) ? true : (m_ok = false);
    }
    case 'v': {
        std::optional<std::string_view> inner = this->signature();
        if (!inner || !validSignature(*inner) || completeTypeLength(*inner) != inner->size())
            return m_ok = false;
        return skip(*inner, depth + 1);
    }
    case 'a': {
        const std::optional<std::uint32_t> size = uint32();
        if (!size || *size > maxArraySize || !align(alignmentOf(type[1])))
            return m_ok = false;
        if (*size > m_data.size() - m_position)
            return m_ok = false;
        const std::size_t end = m_position + *size;
        while (m_ok && m_position < end) {
            std::string_view element = type.substr(1);
            skip(element, depth + 1);
        }
        return m_ok && m_position == end ? true : (m_ok = false);
    }
    default: { // ( or {
        if (!align(8))
            return false;
        std::string_view members = type.substr(1, type.size() - 2);
        while (m_ok && !members.empty())
            skip(members, depth + 1);
        return m_ok;
    }
    }
}

bool validSignature(std::string_view text)
{
    if (text.size() > 255)
        return false;
    while (!text.empty()) {
        // A dictionary entry stands only as an array's element.
        if (text.front() == '{')
            return false;
        const std::size_t length = completeTypeLength(text);
        if (!length)
            return false;
        for (std::size_t at = 0; at < length; ++at)
            if (text[at] == '{' && (at == 0 || text[at - 1] != 'a'))
                return false;
        text.remove_prefix(length);
    }
    return true;
}

bool validObjectPath(std::string_view text)
{
    if (text.empty() || text.front() != '/')
        return false;
    if (text.size() == 1)
        return true;
    if (text.back() == '/')
        return false;
    char previous = '\0';
    for (const char c : text) {
        const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!name && c != '/')
            return false;
        if (c == '/' && previous == '/')
            return false;
        previous = c;
    }
    return true;
}

} // namespace BusWire
