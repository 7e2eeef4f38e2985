#pragma once

#include "storage-helper/BusWire.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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

    // Connects to the bus of DBUS_SESSION_BUS_ADDRESS, authenticates, says Hello and, once the bus has
    // answered it, sends `first`; false when there is no such bus or it refuses us.
    bool open(const std::string &first);

    // Connected, and nothing has failed since.
    bool isOpen() const { return m_fd >= 0; }

    // The serial of the next call; Hello is 1.
    std::uint32_t nextSerial() { return ++m_serial; }

    bool send(const std::string &message);

    // The answer (a return or an error) to the call `serial`, skipping what else arrives; absent when the
    // connection fails, sends something unreadable or stays silent past the time-out.
    std::optional<BusWire::Message> answer(std::uint32_t serial);

private:
    bool connectTo(const std::string &address);
    bool receive(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::uint32_t m_serial = 1;
    bool m_authenticated = false;
    std::string m_input;
};
