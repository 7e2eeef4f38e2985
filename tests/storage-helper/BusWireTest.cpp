// The helper's reader of what the session bus sends back: a well-formed answer in either byte order
// reads as it was sent; a damaged one is refused as a whole, without reading outside it.

#include "storage-helper/BusWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Builds messages byte by byte, in either byte order, so that any field can be damaged.
struct Bytes
{
    bool bigEndian = false;
    std::string out;

    Bytes &pad(std::size_t alignment, char fill = '\0')
    {
        while (out.size() % alignment)
            out.push_back(fill);
        return *this;
    }
    Bytes &byte(std::uint8_t value)
    {
        out.push_back(char(value));
        return *this;
    }
    Bytes &u32(std::uint32_t value)
    {
        pad(4);
        for (int i = 0; i < 4; ++i)
            out.push_back(char(value >> (8 * (bigEndian ? 3 - i : i)) & 0xff));
        return *this;
    }
    Bytes &str(std::string_view text)
    {
        u32(std::uint32_t(text.size()));
        out.append(text);
        out.push_back('\0');
        return *this;
    }
    Bytes &sig(std::string_view text)
    {
        byte(std::uint8_t(text.size()));
        out.append(text);
        out.push_back('\0');
        return *this;
    }
};

// A method return to call 7 with `signature` and `body` (built as if it started at offset 0, which is
// 8-aligned like the real start). `fields` follow the reply serial and the signature.
std::string reply(bool bigEndian, std::string_view signature, const std::string &body,
                  const std::string &moreFields = {}, std::uint8_t type = 2)
{
    Bytes fields{bigEndian, std::string(16, '\0')};
    fields.pad(8).byte(5).sig("u").u32(7);
    if (!signature.empty())
        fields.pad(8).byte(8).sig("g").sig(signature);
    fields.out += moreFields;
    const std::size_t fieldsSize = fields.out.size() - 16;
    fields.pad(8);
    Bytes header{bigEndian};
    header.byte(bigEndian ? 'B' : 'l').byte(type).byte(0).byte(1);
    header.u32(std::uint32_t(body.size())).u32(42).u32(std::uint32_t(fieldsSize));
    return header.out + fields.out.substr(16) + body;
}

std::string twoPaths(bool bigEndian)
{
    return Bytes{bigEndian}.str("/org/freedesktop/secrets/collection/login/1").str("/").out;
}

void setU32(std::string &message, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        message[at + std::size_t(i)] = char(value >> (8 * i) & 0xff);
}

} // namespace

TEST(BusWireTest, aWellFormedAnswerReadsAsSentInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        const std::string message = reply(bigEndian, "oo", twoPaths(bigEndian));
        ASSERT_EQ(BusWire::messageSize(message), message.size());
        const std::optional<BusWire::Message> parsed = BusWire::parse(message);
        ASSERT_TRUE(parsed) << bigEndian;
        EXPECT_EQ(parsed->type, BusWire::Type::methodReturn);
        EXPECT_EQ(parsed->serial, 42u);
        EXPECT_EQ(parsed->replySerial, 7u);
        EXPECT_EQ(parsed->signature, "oo");
        BusWire::Reader reader(parsed->body, parsed->bigEndian);
        EXPECT_EQ(reader.string(), "/org/freedesktop/secrets/collection/login/1");
        EXPECT_EQ(reader.string(), "/");
        EXPECT_TRUE(reader.atEnd());
    }

    // What the Secret Service answers to OpenSession: its public key in a variant, and the session.
    Bytes key;
    key.sig("ay").u32(3).out += "abc";
    const std::string body = key.str("/org/freedesktop/secrets/session/s1").out;
    const std::optional<BusWire::Message> opened = BusWire::parse(reply(false, "vo", body));
    ASSERT_TRUE(opened);
    BusWire::Reader reader(opened->body, false);
    EXPECT_EQ(reader.signature(), "ay");
    EXPECT_EQ(reader.bytes(), "abc");
    EXPECT_EQ(reader.string(), "/org/freedesktop/secrets/session/s1");
    EXPECT_TRUE(reader.atEnd());

    // A header field this reader does not know is passed over, whatever it holds.
    const std::string unknown = Bytes{false, std::string(8, '\0')}.pad(8).byte(200).sig("a{sv}").u32(0).pad(8).out.substr(8);
    EXPECT_TRUE(BusWire::parse(reply(false, "oo", twoPaths(false), unknown)));
}

TEST(BusWireTest, aMessageIsOnlyAsLongAsItsHeaderSays)
{
    const std::string message = reply(false, "oo", twoPaths(false));
    // Too little to tell, then enough to tell: the reader waits for the rest.
    EXPECT_EQ(BusWire::messageSize(message.substr(0, 10)), 0u);
    EXPECT_EQ(BusWire::messageSize(message.substr(0, 16)), message.size());
    EXPECT_FALSE(BusWire::parse(message.substr(0, message.size() - 1)));
    EXPECT_FALSE(BusWire::parse(message + '\0'));
}

TEST(BusWireTest, aDamagedAnswerIsRefusedAsAWhole)
{
    const std::string good = reply(false, "oo", twoPaths(false));
    const auto damaged = [&good](std::size_t at, char value) {
        std::string message = good;
        message[at] = value;
        return message;
    };
    const auto withU32 = [&good](std::size_t at, std::uint32_t value) {
        std::string message = good;
        setU32(message, at, value);
        return message;
    };
    // Deeply nested variants in a header field nobody knows.
    Bytes nested{false, std::string(8, '\0')};
    nested.pad(8).byte(200).sig("v");
    for (int i = 0; i < 200; ++i)
        nested.sig("v");
    const std::string tooDeep = nested.sig("y").byte(1).out.substr(8);

    const struct {
        const char *name;
        std::string message;
    } cases[] = {
        {"unknown byte order", damaged(0, 'x')},
        {"unknown protocol version", damaged(3, 2)},
        {"unknown message type", damaged(1, 9)},
        {"serial zero", withU32(8, 0)},
        {"body longer than the largest message", withU32(4, 0xfffffff0)},
        {"header fields longer than the largest array", withU32(12, 0xfffffff0)},
        {"body length one short", withU32(4, std::uint32_t(twoPaths(false).size() - 1))},
        {"reply serial with the wrong type", damaged(18, 's')},
        {"body signature that is not a type", reply(false, "o)", twoPaths(false))},
        {"body signature with an open struct", reply(false, "(oo", twoPaths(false))},
        {"dictionary entry outside an array", reply(false, "{so}", twoPaths(false))},
        {"body without a signature", reply(false, "", twoPaths(false))},
        {"return that answers no call", [&] {
             std::string message = good;
             message[16] = 99; // the reply serial's field code becomes one nobody knows (of type u)
             return message;
         }()},
        {"error without its name", reply(false, "oo", twoPaths(false), {}, 3)},
        {"header variants nested past the limit", reply(false, "oo", twoPaths(false), tooDeep)},
        {"padding before the body that is not zero", [&] {
             // The fields end at 31 (reply serial 16..23, signature "o" 24..30), byte 31 pads to the body.
             std::string message = reply(false, "o", Bytes{}.str("/").out);
             message[31] = 'x';
             return message;
         }()},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(BusWire::parse(c.message)) << c.name;
}

TEST(BusWireTest, aBodyThatDoesNotHoldWhatItsSignatureSaysReadsAsNothing)
{
    // Bodies meant to hold two strings, damaged in the first or the second.
    const struct {
        const char *name;
        std::string body;
        bool firstReads;
    } cases[] = {
        {"string longer than the body", Bytes{}.u32(0xffffffff).out + "/a", false},
        {"string without its closing zero", Bytes{}.u32(2).out + "/ab" + Bytes{}.str("/").out.substr(1), false},
        {"string with a zero inside", Bytes{}.u32(2).out + std::string("/\0\0", 3) + Bytes{}.str("/").out.substr(1), false},
        {"second string missing", Bytes{}.str("/a").out, true},
        {"nonzero padding between values", Bytes{}.str("/").out + "xx" + Bytes{}.u32(1).out.substr(0, 4) + "/\0", true},
    };
    for (const auto &c : cases) {
        BusWire::Reader reader(c.body, false);
        const auto first = reader.string();
        const auto second = reader.string();
        EXPECT_EQ(first.has_value(), c.firstReads) << c.name;
        EXPECT_FALSE(second) << c.name;
    }

    // A byte array may not claim more than the body holds, nor more than any array may.
    for (const std::uint32_t length : {5u, 0x7fffffffu, 0xffffffffu}) {
        const std::string body = Bytes{}.u32(length).out + "abcd";
        BusWire::Reader reader(body, false);
        EXPECT_FALSE(reader.bytes()) << length;
    }
}

TEST(BusWireTest, onlyWellFormedObjectPathsAreTaken)
{
    for (const char *path : {"/", "/org/freedesktop/secrets/prompt/u1", "/a_b/C9"})
        EXPECT_TRUE(BusWire::validObjectPath(path)) << path;
    for (const char *path : {"", "org", "/org/", "//", "/a//b", "/a-b", "/a b", "/../x"})
        EXPECT_FALSE(BusWire::validObjectPath(path)) << path;
}

TEST(BusWireTest, aCallIsMarshalledAsTheBusExpects)
{
    BusWire::Call call(3, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                       "OpenSession");
    call.appendString("plain");
    call.appendSignature("s");
    call.appendString("");
    const std::string message = call.finish("sv");
    // Read back with the reader, as a call.
    const std::optional<BusWire::Message> parsed = BusWire::parse(message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type, BusWire::Type::methodCall);
    EXPECT_EQ(parsed->serial, 3u);
    EXPECT_EQ(parsed->signature, "sv");
    BusWire::Reader reader(parsed->body, false);
    EXPECT_EQ(reader.string(), "plain");
    std::string_view rest = "v";
    EXPECT_TRUE(reader.skip(rest));
    EXPECT_TRUE(reader.atEnd());
}
