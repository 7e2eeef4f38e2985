#include "storage-helper/BusConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// As long as a call waits for its answer before it counts as failed (libdbus waits as long).
constexpr std::chrono::seconds callTimeout{25};
constexpr std::size_t maxAuthLine = 1024;

// A value of a bus address with its %XX escapes undone; absent when an escape is broken.
std::optional<std::string> unescape(std::string_view value)
{
    std::string out;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            out.push_back(value[at]);
            continue;
        }
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = at + 2 < value.size() ? digit(value[at + 1]) : -1;
        const int low = at + 2 < value.size() ? digit(value[at + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        const int byte = high * 16 + low;
        out.push_back(char(byte));
        at += 2;
    }
    return out;
}

} // namespace

BusConnection::~BusConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BusConnection::connectTo(const std::string &address)
{
    // "unix:key=value,key=value"
    constexpr std::string_view scheme = "unix:";
    if (!std::string_view(address).starts_with(scheme))
        return false;
    std::string_view rest = std::string_view(address).substr(scheme.size());
    std::optional<std::string> path;
    bool abstract = false;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view key = pair.substr(0, equals);
        if (key == "path" || key == "abstract") {
            if (path)
                return false;
            path = unescape(pair.substr(equals + 1));
            if (!path || path->empty())
                return false;
            abstract = key == "abstract";
        }
    }
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (!path || path->size() + offset >= sizeof where.sun_path || path->find('\0') != std::string::npos)
        return false;
    std::memcpy(where.sun_path + offset, path->data(), path->size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path->size() + (abstract ? 0 : 1));

    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    int done;
    do
        done = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&where), length);
    while (done != 0 && errno == EINTR);
    if (done != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool BusConnection::open()
{
    if (m_fd >= 0)
        return false;
    const char *addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses)
        return false;
    std::string_view rest = addresses;
    while (m_fd < 0 && !rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        connectTo(std::string(rest.substr(0, semicolon)));
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    }
    if (m_fd < 0)
        return false;

    // The authentication does not wait for the bus's OK: BEGIN and Hello follow at once.
    static constexpr char hex[] = "0123456789abcdef";
    std::string uid;
    for (const char c : std::to_string(::getuid())) {
        uid.push_back(hex[std::uint8_t(c) >> 4]);
        uid.push_back(hex[std::uint8_t(c) & 15]);
    }
    std::string opening = std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\nBEGIN\r\n";
    opening += BusWire::Call(helloSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "Hello")
                   .finish("");
    return send(opening);
}

bool BusConnection::send(std::string_view message, std::string_view body)
{
    iovec parts[2] = {{const_cast<char *>(message.data()), message.size()}, {const_cast<char *>(body.data()), body.size()}};
    std::size_t first = 0;
    for (;;) {
        while (first < 2 && parts[first].iov_len == 0)
            ++first;
        if (first == 2 || m_fd < 0)
            return m_fd >= 0;
        msghdr header{};
        header.msg_iov = parts + first;
        header.msg_iovlen = 2 - first;
        const ssize_t n = ::sendmsg(m_fd, &header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        for (auto sent = std::size_t(n); sent > 0; ++first) {
            const std::size_t taken = std::min(sent, parts[first].iov_len);
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            sent -= taken;
            if (parts[first].iov_len > 0)
                break;
        }
    }
}

bool BusConnection::receive(Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (m_fd < 0 || left <= 0)
            return false;
        pollfd ready{m_fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_input.append(buffer, std::size_t(n));
        return true;
    }
}

std::optional<BusWire::Message> BusConnection::answer(std::uint32_t serial)
{
    const Clock::time_point deadline = Clock::now() + callTimeout;
    const auto fail = [this]() -> std::optional<BusWire::Message> {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return std::nullopt;
    };
    while (!m_authenticated) {
        const std::size_t end = m_input.find("\r\n");
        if (end == std::string::npos) {
            if (m_input.size() > maxAuthLine || !receive(deadline))
                return fail();
            continue;
        }
        if (!m_input.starts_with("OK ") || end > maxAuthLine)
            return fail();
        m_input.erase(0, end + 2);
        m_authenticated = true;
    }
    for (;;) {
        const std::optional<std::size_t> size = BusWire::messageSize(m_input);
        if (!size)
            return fail();
        if (*size == 0 || *size > m_input.size()) {
            if (!receive(deadline))
                return fail();
            continue;
        }
        std::optional<BusWire::Message> message = BusWire::parse(std::string_view(m_input).substr(0, *size));
        m_input.erase(0, *size);
        if (!message)
            return fail();
        if ((message->type == BusWire::Type::methodReturn || message->type == BusWire::Type::error)
            && message->replySerial == serial)
            return message;
    }
}
