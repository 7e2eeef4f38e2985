#pragma once

// The few pieces of the D-Bus wire format that the helper's own Secret Service calls need: method
// calls marshalled little-endian, and a strict reader of what comes back. Everything read is outside
// input and bounds-checked: lengths, alignment, padding, signatures and nesting.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace BusWire {

// Far more than any answer of the calls made here (a secret of the largest request and its padding).
inline constexpr std::size_t maxMessageSize = 32 * 1024 * 1024;

enum class Type : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

// One method call to `destination`. Its body is appended value by value; `finish` gives the whole
// message with the body's signature.
class Call
{
public:
    Call(std::uint32_t serial, std::string_view destination, std::string_view path, std::string_view interface,
         std::string_view member);

    void appendString(std::string_view text) { appendText('s', text); }
    void appendObjectPath(std::string_view path) { appendText('o', path); }
    void appendSignature(std::string_view signature);
    void appendBool(bool value);
    void appendBytes(const unsigned char *bytes, std::size_t size);
    // Appends an array of `size` bytes to be written through the pointer returned, which holds until
    // the next append.
    unsigned char *appendBytes(std::size_t size);
    // Room for a body of `size` bytes, so that appending makes no copies.
    void reserve(std::size_t size) { m_body.reserve(size); }
    // A struct or dictionary entry starts on an 8-byte boundary.
    void beginStruct() { align(8); }
    // An array: begin marks where it starts, end writes its length.
    struct ArrayMark
    {
        std::size_t lengthAt, start;
    };
    ArrayMark beginArray(std::size_t elementAlignment);
    void endArray(ArrayMark mark);

    std::string finish(std::string_view signature) const;
    // The message in two parts, without copying the body: the header with its padding, then the body.
    std::string header(std::string_view signature) const;
    std::string_view body() const { return m_body; }

private:
    void align(std::size_t alignment);
    void appendText(char type, std::string_view text);

    std::uint32_t m_serial;
    std::string m_destination, m_path, m_interface, m_member;
    std::string m_body;
};

// A message as read from the bus; `body` is its body alone.
struct Message
{
    Type type = Type::methodCall;
    bool bigEndian = false;
    std::uint32_t serial = 0;
    std::uint32_t replySerial = 0; // 0 when the message answers nothing
    std::string errorName;
    std::string signature;
    std::string body;
};

// How long the message at the start of `data` is: 0 when too little of it is there to tell, absent when
// what is there cannot be the start of a valid message (or names one longer than maxMessageSize).
std::optional<std::size_t> messageSize(std::string_view data);

// Reads exactly one whole message; absent when anything in it is out of bounds or malformed.
std::optional<Message> parse(std::string_view data);

// Reads values of a body in order. Every read answers absent (and the reader stays failed) when the
// value does not fit the data.
class Reader
{
public:
    // `position` is where reading starts; alignment counts from the start of `data`.
    Reader(std::string_view data, bool bigEndian, std::size_t position = 0)
        : m_data(data), m_bigEndian(bigEndian), m_position(position)
    {
    }

    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> uint32();
    std::optional<std::string_view> string(); // also an object path
    std::optional<std::string_view> signature();
    std::optional<std::string_view> bytes(); // an array of bytes
    // Moves past one complete value of the single type at the start of `signature`, which it shortens.
    bool skip(std::string_view &signature, int depth = 0);
    // A struct or dictionary entry starts on an 8-byte boundary.
    bool beginStruct() { return align(8); }
    bool atEnd() const { return m_ok && m_position == m_data.size(); }
    std::size_t position() const { return m_position; }
    bool align(std::size_t alignment);

private:
    // Text of `size` bytes and its closing NUL, with no NUL inside.
    std::optional<std::string_view> text(std::optional<std::uint32_t> size);
    // Moves past `size` bytes; the view of them, or absent.
    std::optional<std::string_view> take(std::size_t size);

    std::string_view m_data;
    bool m_bigEndian;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// The signature `text` is one or more complete types, as the wire format allows them.
bool validSignature(std::string_view text);
// `text` is a valid object path ("/", or "/"-separated non-empty names of [A-Za-z0-9_]).
bool validObjectPath(std::string_view text);

} // namespace BusWire
