#pragma once

#include <QString>

#include <utility>

// The account connection as the views show it.
struct SessionConnection
{
    enum class State { pairing, failed, signedOut, connecting, listening };

    State state = State::signedOut;
    QString text; // the pairing code, or the message shown when failed

    static SessionConnection pairing(QString code) { return {State::pairing, std::move(code)}; }
    static SessionConnection failed(QString message) { return {State::failed, std::move(message)}; }
    static SessionConnection signedOut() { return {State::signedOut, {}}; }
    static SessionConnection connecting() { return {State::connecting, {}}; }
    static SessionConnection listening() { return {State::listening, {}}; }

    bool operator==(const SessionConnection &) const = default;
};
