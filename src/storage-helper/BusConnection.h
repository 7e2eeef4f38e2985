#pragma once

#include "storage-helper/BusWire.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A connection of its own to the session bus over its unix socket: EXTERNAL authentication, then
// method calls and their answers, one at a time. Only unix socket addresses are spoken (path= and
// abstract=); any other bus is no bus here.
class BusConnection
{
public:
    BusConnection() = default;
    ~BusConnection();
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

    // The serial of Hello, the first call of every connection.
    static constexpr std::uint32_t helloSerial = 1;

    // Connects to the bus of DBUS_SESSION_BUS_ADDRESS and sends the authentication and Hello without
    // waiting for either; false when there is no such bus. Calls may follow once Hello is answered.
    bool open();

    // Connected, and nothing has failed since.
    bool isOpen() const { return m_fd >= 0; }

    // The serial of the next call.
    std::uint32_t nextSerial() { return ++m_serial; }

    // Sends a message, given whole or as its header and body.
    bool send(std::string_view message, std::string_view body = {});

    // The answer (a return or an error) to the call `serial`, skipping what else arrives; absent when the
    // connection fails, sends something unreadable or stays silent past the time-out.
    std::optional<BusWire::Message> answer(std::uint32_t serial);

private:
    bool connectTo(const std::string &address);
    bool receive(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::uint32_t m_serial = helloSerial;
    bool m_authenticated = false;
    std::string m_input;
};
